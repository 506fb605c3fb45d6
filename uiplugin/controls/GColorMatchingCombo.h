#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GColorMatchingFeature;

// Colour matching as one list: off (item data 0, string 11390) and on with
// each of the four intents (item data 1 to 4 for intents 0 to 3, strings
// 11391 to 11394). Choosing off writes the method 0 and leaves the intent;
// choosing an intent writes the method 1 and the intent. Nothing selected
// is off.
class GColorMatchingCombo : public GComboControl {
public:
    GColorMatchingCombo(std::unique_ptr<GColorMatchingFeature> feature, const Item* items);
    ~GColorMatchingCombo() override;

    void display(int all) override;
    void onCommand() override;
    // The entries whose strings load.
    void fill() override;

private:
    std::unique_ptr<GColorMatchingFeature> m_matching;
};
