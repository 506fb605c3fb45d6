#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

class GOption915Feature;

// The box of key 915 (item 0), shown raw: 0 clear, 1 checked, 2
// indeterminate. Only a checked box writes 1; when the feature keeps
// another value, the box shows it again at once.
class GOption915Control : public GCheckBoxControl {
public:
    GOption915Control(std::unique_ptr<GOption915Feature> feature, const Item* items);

    void display(int all) override;
    void onCommand() override;
};
