#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"
#include "uiplugin/watermarks/GWatermarkOptionFeature.h"

#include <memory>

// The watermark-on-first-page box: usable only while a watermark is named.
// Without a name it shows cleared and disabled, and a click writes 2 (no
// watermark page).
class GOptionalCheckBox : public GCheckBoxControl {
public:
    GOptionalCheckBox(std::unique_ptr<GWatermarkOptionFeature> feature, const Item* items)
        : GCheckBoxControl(std::move(feature), items)
    { }

    // Shown by refreshState alone, which knows whether a watermark is named.
    void display(int) override { }
    void onCommand() override;
    void refreshState() override;

private:
    GWatermarkOptionFeature* watermark() const { return static_cast<GWatermarkOptionFeature*>(valueFeature()); }
};
