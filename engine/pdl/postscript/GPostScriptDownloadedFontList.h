#pragma once
#include "engine/fonts/GCharCodeSet.h"
#include "engine/fonts/GDownloadedFontList.h"

#include <cstdint>

class GPostScriptDownloadedFontRef;

// The PostScript generator's list of the fonts it downloaded in a job, and
// the character sets whose encoding vector the job has written.
class GPostScriptDownloadedFontList : public GDownloadedFontList {
public:
    // A new handle, attached to `font`, on the first record made for a font
    // like it: the same face, style, weight and character set, the record
    // kind the font would get (printer-resident, Type 1 or Type 3; a Type 42
    // record is found only through the handle on the font), and for fixed
    // realisations the same sizes and angle. Null when none fits.
    GPostScriptDownloadedFontRef* match(GFont& font);
    GDownloadedFontRef* findMatching(GFont& font) override;
    // Every font released, and no encoding vector counted as written.
    void releaseAll() override;

    // Iteration over the records: a new handle (the caller owns it) on the
    // first node's, then on the node after the cursor's; null at the end.
    GPostScriptDownloadedFontRef* firstFont();
    GPostScriptDownloadedFontRef* nextFont();

    bool encodingSent(int32_t characterSet) const
    {
        return m_encodingsSent.contains(characterSetKey(characterSet)) != 0;
    }
    void markEncodingSent(int32_t characterSet) { m_encodingsSent.add(characterSetKey(characterSet)); }

private:
    static uint32_t characterSetKey(int32_t characterSet) { return static_cast<uint32_t>(characterSet) & 0xFFFF; }

    GCharCodeSet m_encodingsSent;
    const Node* m_cursor = nullptr;
};
