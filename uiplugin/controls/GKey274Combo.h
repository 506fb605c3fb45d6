#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GValueFeature;

// The fixed device entry as a list of 7 and 8, refilled at every showing;
// nothing selected writes 7.
class GKey274Combo : public GComboControl {
public:
    GKey274Combo(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GKey274Combo() override;

    void display(int all) override;
    void onCommand() override;
    // The entries whose strings load.
    void fill() override;

private:
    std::unique_ptr<GValueFeature> m_valueFeature;
};
