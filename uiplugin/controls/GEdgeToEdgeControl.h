#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"
#include "uiplugin/features/GEdgeToEdgeFeature.h"

#include <memory>

// The edge-to-edge box: hidden while key 444 holds -1 (the cleared value
// of the key 444 box), shown again before checking it otherwise.
class GEdgeToEdgeControl : public GCheckBoxControl {
public:
    GEdgeToEdgeControl(std::unique_ptr<GEdgeToEdgeFeature> feature, const Item* items)
        : GCheckBoxControl(std::move(feature), items)
    { }

    void display(int all) override;
};
