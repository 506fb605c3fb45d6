#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

class GCollateFeature;

// The collate box (item 0): any checked state writes 1. It is shown only
// while key 310 is 1, which clearing the box sets to 0.
class GCollateControl : public GCheckBoxControl {
public:
    GCollateControl(std::unique_ptr<GCollateFeature> feature, const Item* items);

    void refreshState() override;

private:
    GCollateFeature* m_collate;
};
