#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GQualityPresetFeature;

// The print-quality presets 0, 1 and 2 as three radios (items 0 to 2). The
// second radio carries the caption the configuration names; the third is
// disabled while the custom preset is locked. Owns its feature.
class GPresetControl : public GDialogControl {
public:
    GPresetControl(std::unique_ptr<GQualityPresetFeature> feature, const Item* items);
    ~GPresetControl() override;

    // The current preset's radio when forced or changed; the caption always.
    void display(int all) override;
    // The first checked radio chooses 0 or 1, else 2.
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GQualityPresetFeature> m_preset;
};
