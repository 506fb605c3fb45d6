#pragma once
#include "engine/fonts/GDownloadedFontRef.h"

#include <cstdint>

class GFontDownloader;
class GOceluneDownloadedFont;

// A counted handle of a GOceluneDownloadedFont.
class GOceluneDownloadedFontRef final : public GDownloadedFontRef {
public:
    // A handle on a new record of `generator` (borrowed, may be null).
    explicit GOceluneDownloadedFontRef(GFontDownloader* generator);
    GOceluneDownloadedFontRef(const GOceluneDownloadedFontRef& other) = default;

    GDownloadedFontRef* clone() const override;

    // Whether every one of the `count` codes has been sent.
    bool containsCodes(const uint16_t* codes, uint16_t count) const;
    // The same for codes the caller knows to lie below 256.
    bool containsLowCodes(const uint16_t* codes, uint16_t count) const;
    int32_t hasVerticalMetrics() const;
    int32_t setHasVerticalMetrics(int32_t value);

private:
    GOceluneDownloadedFont* oceluneRecord() const;
};
