#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The page orientation (key 265): 0 portrait, 90 landscape, 180 portrait
// turned round, 270 landscape turned the other way.
class GOrientationFeature : public GValueFeature {
public:
    explicit GOrientationFeature(GSheetModel* model);

    // Duplex binding 1 becomes 2 and 2 becomes 1, so that the binding stays
    // on the same edge of the paper when the page turns; other values stay.
    // The result of the write, 0 when nothing was written.
    int swapDuplexBinding();
    // Whether the printer has a medium for the current paper at that
    // orientation and the settings' resolution.
    bool rotationAvailable(int16_t orientation);
    // Whether going from one orientation to the other changes the binding
    // edge: any change but one between 90 and 270 (180 is not 0).
    static bool turned(int16_t from, int16_t to);
};
