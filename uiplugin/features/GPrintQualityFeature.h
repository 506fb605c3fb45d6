#pragma once
#include "uiplugin/features/GFeature.h"
#include "uiplugin/sheet/GValueList.h"

#include <cstdint>

// The print quality as a choice from 0 to 6 made from the resolution (x, y,
// bits per pixel and, in the extended form, the dither kind 911). The form
// is extended when the settings held key 910 when the feature was made.
class GPrintQualityFeature : public GFeature {
public:
    struct Triple {
        uint16_t x = 600;
        uint16_t y = 600;
        uint16_t bits = 1;
        int16_t kind = 0;
    };

    explicit GPrintQualityFeature(GSheetModel* model);

    // 600 x 600 x 2 is 0; 1200 x 1200 is 1 (extended: kind 0; kinds 141,
    // 180 and 212 are 4, 5 and 6, others 2); 300 x 300 x 1 is 3; the rest 2.
    // Not extended, this is the basic class resolution enhancement reads.
    static int16_t classify(const Triple& triple, bool extended);
    // The current resolution, defaults kept from the first missing key on.
    Triple currentTriple();
    int16_t choice() { return classify(currentTriple(), m_extended); }
    // The choice of each resolution mode of the configuration, in order,
    // duplicates kept.
    void choices(GValueList& list);
    void setChoice(int16_t choice);
    void setExtendedChoice(int16_t choice);
    // The printer has a medium of code 1 at the orientation and 1200 dpi.
    bool highResolutionAvailable();
    int changedInEdit();
    bool isExtended() const { return m_extended; }

private:
    // x = y, bits and, with a kind, the dither kind.
    void writeTriple(uint16_t resolution, uint16_t bits, const int16_t* kind);

    bool m_extended;
};
