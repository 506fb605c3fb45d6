/*
 * Passes each accessor on to the shared record, so a value set through one handle is seen through
 * its clones, and turns a record's name into a font number.
 */
#include "engine/pdl/postscript/GPostScriptDownloadedFontRef.h"

#include "engine/pdl/postscript/GPostScriptDownloadedFont.h"

#include <cctype>

GPostScriptDownloadedFontRef::GPostScriptDownloadedFontRef(GFontDownloader* generator)
    : GDownloadedFontRef(new GPostScriptDownloadedFont(generator))
{ }

GDownloadedFontRef* GPostScriptDownloadedFontRef::clone() const { return new GPostScriptDownloadedFontRef(*this); }

// Every record this handle class holds is made by its constructor.
GPostScriptDownloadedFont* GPostScriptDownloadedFontRef::postScriptRecord() const
{
    return static_cast<GPostScriptDownloadedFont*>(record());
}

int16_t GPostScriptDownloadedFontRef::unitsPerEm() const { return postScriptRecord()->unitsPerEm(); }

void GPostScriptDownloadedFontRef::setUnitsPerEm(int16_t units) { postScriptRecord()->setUnitsPerEm(units); }

int32_t GPostScriptDownloadedFontRef::userValue() const { return postScriptRecord()->userValue(); }

void GPostScriptDownloadedFontRef::setUserValue(int32_t value) { postScriptRecord()->setUserValue(value); }

int32_t GPostScriptDownloadedFontRef::fontNumber() const { return fontNumberOf(name()->data()); }

int32_t GPostScriptDownloadedFontRef::fontNumberOf(const char* name)
{
    constexpr int kLongestName = 31;
    if (name == nullptr) return 0;
    int at = 0;
    const bool negative = name[0] == '-';
    if (negative) ++at;
    int64_t value = 0;
    // A minus sign uses up one of the 31 characters. The terminator is no digit, so short names
    // stop there: "-12F" gives -12.
    for (; at < kLongestName && std::isdigit(static_cast<unsigned char>(name[at])) != 0; ++at) {
        value = value * 10 + (name[at] - '0');
        // Clamping at each step keeps the next multiplication far inside 64 bits; longer numbers
        // end at 2147483647, or at its negative.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    return static_cast<int32_t>(negative ? -value : value);
}
