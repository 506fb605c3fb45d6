#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <memory>

class GBookletFeature;

// Printing on both sides as one combined choice over the duplex binding
// (key 253) and key 905, relative to the page: 0 one side; 1 both sides
// with the pages not flipped, 2 flipped; 3 and 4 the same with key 905 set.
// In portrait (orientation 0 or 180) flipping is binding 1, in landscape
// binding 2. It owns the booklet feature.
class GDuplexBookletFeature : public GValueFeature {
public:
    explicit GDuplexBookletFeature(GSheetModel* model);
    ~GDuplexBookletFeature() override;

    // Hidden while printing on the back side (key 245) is 0; else the
    // duplex state the setting rules publish.
    int16_t state() override;
    // Writes key 905, the output bin (2 with key 905, else 1) and then the
    // binding; 0 first switches the booklet off. A value outside 0 to 4 is
    // stored as the binding, key 905 kept.
    int setValue(int16_t choice) override;
    // The binding or the booklet changed.
    int changedInEdit() override;
    int16_t value() override;
    bool isPortrait();
    GBookletFeature& booklet() { return *m_booklet; }

private:
    std::unique_ptr<GBookletFeature> m_booklet;
};
