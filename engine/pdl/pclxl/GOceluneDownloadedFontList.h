#pragma once
#include "engine/fonts/GDownloadedFontList.h"

// The PCL XL generator's list of downloaded fonts.
class GOceluneDownloadedFontList : public GDownloadedFontList {
public:
    // A new handle on the record made for a font like `font`: same face,
    // style, weight and character set, the same kind of printer-side font,
    // and for scaled or bitmap fonts the same sizes and angles.
    GDownloadedFontRef* findMatching(GFont& font) override;
};
