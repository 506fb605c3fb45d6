#pragma once
#include "engine/fonts/GDownloadedFontRef.h"

class GFontDownloader;
class GOceluneDownloadedFont;

// A counted handle of a GOceluneDownloadedFont.
class GOceluneDownloadedFontRef : public GDownloadedFontRef {
public:
    // A handle on a new record of `generator` (borrowed, may be null).
    explicit GOceluneDownloadedFontRef(GFontDownloader* generator);
    GOceluneDownloadedFontRef(const GOceluneDownloadedFontRef& other) = default;

    GDownloadedFontRef* clone() const override;

    int32_t hasVerticalMetrics() const;
    int32_t setHasVerticalMetrics(int32_t value);

private:
    GOceluneDownloadedFont* oceluneRecord() const;
};
