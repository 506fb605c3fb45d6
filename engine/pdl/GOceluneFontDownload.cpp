/*
 * Answers the font download calls without sending anything. Each returns status 0, and
 * downloadFont also sets its handle to null, so callers must test the handle as well as the
 * status.
 */
#include "engine/pdl/GOcelune.h"

#include "engine/graphics/GFont.h"
#include "engine/graphics/GScaledFont.h"
#include "engine/graphics/GTextString.h"
#include "engine/pdl/GOceluneDownloadedFontRef.h"

uint16_t GOcelune::downloadFont(GFont&, int32_t, int32_t, GOceluneDownloadedFontRef*& handle)
{
    handle = nullptr;
    return 0;
}

uint16_t GOcelune::downloadMissingGlyphs(GFont&, GOceluneDownloadedFontRef&, const GTextString&, const GTextString&)
{
    return 0;
}

uint16_t GOcelune::downloadMissingBitmapGlyphs(
    GScaledFont&, GOceluneDownloadedFontRef&, const GTextString&, const GTextString&)
{
    return 0;
}
