#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <cstdint>
#include <memory>

// A check box over a 16-bit setting with a value of its own for each state:
// checked exactly when the setting holds the checked value.
class GTwoValueButtonControl : public GCheckBoxControl {
public:
    GTwoValueButtonControl(
        std::unique_ptr<GValueFeature> feature, const Item* items, int16_t checked, int16_t unchecked);

    void display(int all) override;
    void onCommand() override;

private:
    int16_t m_checked;
    int16_t m_unchecked;
};
