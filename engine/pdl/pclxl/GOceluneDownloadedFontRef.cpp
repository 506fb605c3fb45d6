/*
 * Passes questions about sent codes and vertical metrics on to the record behind the handle. The
 * constructor makes that record and gives it to the base class, while clone copies the handle and
 * not the record, so what is noted through one handle shows through its clones.
 */
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"

#include "engine/pdl/pclxl/GOceluneDownloadedFont.h"

GOceluneDownloadedFontRef::GOceluneDownloadedFontRef(GFontDownloader* generator)
    : GDownloadedFontRef(new GOceluneDownloadedFont(generator))
{ }

GDownloadedFontRef* GOceluneDownloadedFontRef::clone() const { return new GOceluneDownloadedFontRef(*this); }

// Every record this handle class holds is made by its constructor.
GOceluneDownloadedFont* GOceluneDownloadedFontRef::oceluneRecord() const
{
    // Nothing checks this cast; a record of another type would make it undefined.
    return static_cast<GOceluneDownloadedFont*>(record());
}

bool GOceluneDownloadedFontRef::containsCodes(const uint16_t* codes, uint16_t count) const
{
    return oceluneRecord()->containsCodes(codes, count);
}

bool GOceluneDownloadedFontRef::containsLowCodes(const uint16_t* codes, uint16_t count) const
{
    return oceluneRecord()->containsLowCodes(codes, count);
}

int32_t GOceluneDownloadedFontRef::hasVerticalMetrics() const { return oceluneRecord()->hasVerticalMetrics(); }

int32_t GOceluneDownloadedFontRef::setHasVerticalMetrics(int32_t value)
{
    return oceluneRecord()->setHasVerticalMetrics(value);
}
