#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GPrintQualityFeature;

// The print quality choices of the printer's resolution modes as a list on
// item 1, each with its display string. Owns its feature.
class GPrintQualityCombo : public GComboControl {
public:
    GPrintQualityCombo(std::unique_ptr<GPrintQualityFeature> feature, const Item* items);
    ~GPrintQualityCombo() override;

    // Selects the current choice every time.
    void display(int all) override;
    // The selected choice, -1 for none, in the feature's form.
    void onCommand() override;
    void fill() override;
    // The display string of a choice; 0 for none.
    static UINT displayStringOf(int16_t choice);

private:
    std::unique_ptr<GPrintQualityFeature> m_quality;
};
