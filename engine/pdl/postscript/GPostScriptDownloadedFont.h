#pragma once
#include "engine/fonts/GDownloadedFont.h"

#include <cstdint>

// The PostScript generator's record of a printer-side font: the common record
// with the font's design units per em, copied from the font information when
// the record is made and handed back to the font body at each use, and one
// spare value for the generator's callers.
class GPostScriptDownloadedFont : public GDownloadedFont {
public:
    explicit GPostScriptDownloadedFont(GFontDownloader* generator) : GDownloadedFont(generator) { }

    int16_t unitsPerEm() const { return m_unitsPerEm; }
    void setUnitsPerEm(int16_t units) { m_unitsPerEm = units; }
    int32_t userValue() const { return m_userValue; }
    void setUserValue(int32_t value) { m_userValue = value; }

private:
    int16_t m_unitsPerEm = 0;
    int32_t m_userValue = 0;
};
