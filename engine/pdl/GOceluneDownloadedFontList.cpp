/*
 * Finds no match for any font: the answer is null.
 */
#include "engine/pdl/GOceluneDownloadedFontList.h"

GDownloadedFontRef* GOceluneDownloadedFontList::findMatching(GFont&) { return nullptr; }
