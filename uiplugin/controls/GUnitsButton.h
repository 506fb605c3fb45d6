#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GMeasurementUnits;

// The unit switch of the custom sizes (item 0, a button): it names the unit
// it switches to, 11002 while sizes are in micrometres and 11003 while they
// are in hundredths of an inch, and a click switches every size.
class GUnitsButton : public GDialogControl {
public:
    GUnitsButton(std::unique_ptr<GMeasurementUnits> units, const Item* items);
    ~GUnitsButton() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GMeasurementUnits> m_units;
};
