/*
 * Answers a font lookup with null without looking at the font.
 */
#include "engine/pdl/GPostScriptDownloadedFontList.h"

GDownloadedFontRef* GPostScriptDownloadedFontList::findMatching(GFont&) { return nullptr; }
