#pragma once
#include "engine/fonts/GDownloadedFont.h"

// The PCL XL generator's record of a printer-side font: the common record
// and whether the TrueType font was sent with its vertical metrics.
class GOceluneDownloadedFont : public GDownloadedFont {
public:
    explicit GOceluneDownloadedFont(GFontDownloader* generator) : GDownloadedFont(generator) { }

    int32_t hasVerticalMetrics() const { return m_hasVerticalMetrics; }
    int32_t setHasVerticalMetrics(int32_t value) { return m_hasVerticalMetrics = value; }

private:
    int32_t m_hasVerticalMetrics = 0;
};
