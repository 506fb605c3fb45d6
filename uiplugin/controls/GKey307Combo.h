#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GValueFeature;

// The installed memory as a list of two entries (standard, 8 MB or more)
// whose item data map to stored values: 3 to 3200, 5 to 4800, 8 to 8000,
// anything else to 414. It is never hidden or disabled by a state.
class GKey307Combo : public GComboControl {
public:
    GKey307Combo(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GKey307Combo() override;

    // Selects without refilling; a stored value with no entry leaves the
    // selection as it is.
    void display(int all) override;
    // Nothing selected writes the value of item data 0.
    void onCommand() override;
    void refreshState() override { }
    // Both entries, even one whose string is missing.
    void fill() override;

    static int16_t storedValue(int32_t itemData);
    static int32_t itemData(int16_t stored);

private:
    std::unique_ptr<GValueFeature> m_valueFeature;
};
