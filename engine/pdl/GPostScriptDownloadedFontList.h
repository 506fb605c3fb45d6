#pragma once
#include "engine/fonts/GDownloadedFontList.h"

// The PostScript generator's list of the fonts it downloaded in a job. Text
// prints nothing in PostScript yet, so no record is ever made and no font
// matches.
class GPostScriptDownloadedFontList : public GDownloadedFontList {
public:
    GDownloadedFontRef* findMatching(GFont& font) override;
};
