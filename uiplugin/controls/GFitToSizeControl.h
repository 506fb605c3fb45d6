#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <cstdint>
#include <memory>

class GFitToSizeFeature;
class GMeasurementUnits;

// Fit to size on the effects page: item 0 switches it, item 1 lists the
// target papers and item 2 scales to the target rather than centring.
// While fit to size is off the target items are disabled and the list shows
// the paper itself. Owns its feature and the custom size model.
class GFitToSizeControl : public GComboControl {
public:
    GFitToSizeControl(
        std::unique_ptr<GFitToSizeFeature> feature, std::unique_ptr<GMeasurementUnits> units, const Item* items);
    ~GFitToSizeControl() override;

    void display(int all) override;
    // The feature's state; while it is 0 the target items follow the switch.
    void refreshState() override;
    // Writes the target (the paper itself without a selection), the switch
    // and, while item 2 is enabled, its check state.
    void onCommand() override;
    void fill() override;

    // The enumeration's visitor: one entry of the list.
    virtual void addEntry(uint16_t code, const char16_t* name);

private:
    UINT checkState(size_t index) const;

    std::unique_ptr<GFitToSizeFeature> m_fitFeature;
    std::unique_ptr<GMeasurementUnits> m_units;
};
