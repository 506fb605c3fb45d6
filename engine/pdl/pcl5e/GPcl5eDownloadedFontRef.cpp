/*
 * Forwards each call on a handle to the PCL 5e record behind it, so that several handles share one
 * set of font numbers and marks. A handle either creates its record or joins an existing one, and
 * the base class keeps the pointer.
 */
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"

#include "engine/pdl/pcl5e/GPcl5eDownloadedFont.h"

GPcl5eDownloadedFontRef::GPcl5eDownloadedFontRef(GPcl5e* generator)
    : GDownloadedFontRef(new GPcl5eDownloadedFont(generator))
{ }

GPcl5eDownloadedFontRef::GPcl5eDownloadedFontRef(GPcl5eDownloadedFont* record) : GDownloadedFontRef(record) { }

// The copy refers to the same record, so a page marked through one handle shows as marked through
// the other.
GDownloadedFontRef* GPcl5eDownloadedFontRef::clone() const { return new GPcl5eDownloadedFontRef(*this); }

// Every record this handle class holds is a GPcl5eDownloadedFont.
GPcl5eDownloadedFont* GPcl5eDownloadedFontRef::pclRecord() const
{
    return static_cast<GPcl5eDownloadedFont*>(record());
}

void GPcl5eDownloadedFontRef::markWholeFont() { pclRecord()->markWholeFont(); }

void GPcl5eDownloadedFontRef::markPage(uint16_t code) { pclRecord()->markPage(code); }

int32_t GPcl5eDownloadedFontRef::fontNumber() { return pclRecord()->fontNumber(); }

int32_t GPcl5eDownloadedFontRef::pageFontNumber(uint16_t code) { return pclRecord()->pageFontNumber(code); }

int32_t GPcl5eDownloadedFontRef::isPageMarked(uint16_t code) const { return pclRecord()->isPageMarked(code); }
