#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GChoiceListFeature;

// A combo box (item 0) of the choices a printer offers for one setting:
// each choice's display text with its value as the item's data; a new
// selection stores the selected value (-1 with none). It owns its feature.
class GChoiceComboControl : public GComboControl {
public:
    GChoiceComboControl(std::unique_ptr<GChoiceListFeature> feature, const Item* items);
    ~GChoiceComboControl() override;

    void fill() override;
    // With all 0 and no recorded change of the setting, the list stays as it
    // is; otherwise it is filled again and the stored value selected.
    void display(int all) override;
    void onCommand() override;

private:
    std::unique_ptr<GChoiceListFeature> m_choices;
};
