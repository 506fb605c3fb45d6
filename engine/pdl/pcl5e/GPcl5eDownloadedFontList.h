#pragma once
#include "engine/fonts/GDownloadedFontList.h"

class GPcl5eDownloadedFontRef;

// The PCL 5e generator's list of downloaded fonts and its matcher.
class GPcl5eDownloadedFontList : public GDownloadedFontList {
public:
    // A new handle (the caller's) on the oldest record that stands for a
    // font like `font`: same face (case-sensitive), italic flag, weight and
    // character set, the record kind the font needs (1 a printer font, 3 a
    // TrueType soft font, 2 a bitmap soft font), and then for a printer font
    // a scalable description or the same realisation, for a TrueType font
    // the same writing direction, for a bitmap font the same realisation.
    GDownloadedFontRef* findMatching(GFont& font) override;
    // As findMatching, with the new handle attached to the font's body,
    // which owns it; null when nothing matches or the font has no body.
    GPcl5eDownloadedFontRef* findFont(GFont& font);
};
