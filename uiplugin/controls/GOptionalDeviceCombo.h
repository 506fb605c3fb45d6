#pragma once
#include "uiplugin/controls/GComboControl.h"
#include "uiplugin/features/GOptionalDeviceFeature.h"

#include <memory>
#include <vector>

// The optional paper-handling device list (item 0): "None" and every
// optional input device, the stored one selected. Owns its feature.
class GOptionalDeviceCombo : public GComboControl {
public:
    GOptionalDeviceCombo(std::unique_ptr<GOptionalDeviceFeature> feature, const Item* items);
    ~GOptionalDeviceCombo() override;

    // Selects the entry of the stored name when all is set or the name
    // changed.
    void display(int all) override;
    // The selected entry's name; nothing without a selection.
    void onCommand() override;
    void fill() override;

private:
    std::unique_ptr<GOptionalDeviceFeature> m_deviceFeature;
    std::vector<GOptionalDeviceFeature::Entry> m_entries;
};
