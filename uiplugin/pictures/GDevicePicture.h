#pragma once
#include "uiplugin/pictures/GPictureRegions.h"

// The printer picture of the device page: its regions are the paper
// sources, the first paper's (key 258) or, while the later pages' section
// is edited, the alternate source (key 263).
class GDevicePicture : public GPictureRegions {
public:
    using GPictureRegions::GPictureRegions;

    int changed() override;
    POINT spot(int16_t region) override;
    // (28, 62)-(112, 86) is source 6, (28, 112)-(112, 132) source 1,
    // relative to the origin.
    int16_t hitTest(int x, int y) override;
    int16_t value() override;
    void setValue(int16_t value) override;
};
