#pragma once
#include "engine/fonts/GDownloadedFontRef.h"

#include <cstdint>

class GPcl5e;
class GPcl5eDownloadedFont;

// A counted handle of a GPcl5eDownloadedFont.
class GPcl5eDownloadedFontRef : public GDownloadedFontRef {
public:
    // A handle on a new record of `generator` (borrowed, may be null).
    explicit GPcl5eDownloadedFontRef(GPcl5e* generator);
    // Another handle on `record`.
    explicit GPcl5eDownloadedFontRef(GPcl5eDownloadedFont* record);
    GPcl5eDownloadedFontRef(const GPcl5eDownloadedFontRef& other) = default;

    GDownloadedFontRef* clone() const override;

    virtual void markWholeFont();
    virtual void markPage(uint16_t code);
    virtual int32_t fontNumber();
    virtual int32_t pageFontNumber(uint16_t code);
    virtual int32_t isPageMarked(uint16_t code) const;

private:
    GPcl5eDownloadedFont* pclRecord() const;
};
