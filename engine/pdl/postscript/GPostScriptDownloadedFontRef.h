#pragma once
#include "engine/fonts/GDownloadedFontRef.h"

#include <cstdint>

class GFontDownloader;
class GPostScriptDownloadedFont;

// A counted handle of a GPostScriptDownloadedFont.
class GPostScriptDownloadedFontRef : public GDownloadedFontRef {
public:
    // A handle on a new record of `generator` (borrowed, may be null).
    explicit GPostScriptDownloadedFontRef(GFontDownloader* generator);
    GPostScriptDownloadedFontRef(const GPostScriptDownloadedFontRef& other) = default;

    GDownloadedFontRef* clone() const override;

    int16_t unitsPerEm() const;
    void setUnitsPerEm(int16_t units);
    int32_t userValue() const;
    void setUserValue(int32_t value);
    // The font number of the record's name: its leading decimal number, with
    // an optional leading "-" (at most 31 characters are read); 0 without
    // digits.
    int32_t fontNumber() const;
    static int32_t fontNumberOf(const char* name);

private:
    GPostScriptDownloadedFont* postScriptRecord() const;
};
