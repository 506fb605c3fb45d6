#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GOption577Feature;

// Five check boxes (items 0 to 4) for the switches 577 to 581. The state
// only greys or frees the middle box. It owns its feature.
class GOption577Control : public GDialogControl {
public:
    GOption577Control(std::unique_ptr<GOption577Feature> feature, const Item* items);
    ~GOption577Control() override;

    // Each box checked exactly when its switch is 1.
    void display(int all) override;
    // Each box: any checked state writes 1, else 0.
    void onCommand() override;
    // Item 2 is disabled while the state is 1 and enabled otherwise; the
    // other boxes are left alone.
    void refreshState() override;

private:
    std::unique_ptr<GOption577Feature> m_switches;
};
