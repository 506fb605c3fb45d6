#include "engine/pdl/GOcelune.h"

#include "engine/graphics/GFont.h"
#include "engine/graphics/GScaledFont.h"
#include "engine/graphics/GTextString.h"
#include "engine/pdl/GOceluneDownloadedFontRef.h"

GOceluneDownloadedFontRef* GOcelune::downloadFont(GFont&, int32_t, int32_t) { return nullptr; }

void GOcelune::downloadMissingGlyphs(GFont&, GOceluneDownloadedFontRef&, const GTextString&, const GTextString&) { }

void GOcelune::downloadMissingBitmapGlyphs(
    GScaledFont&, GOceluneDownloadedFontRef&, const GTextString&, const GTextString&)
{ }
