#pragma once
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/controls/GComboControl.h"

#include <memory>

// The booklet choices as a list on item 1 (item 0 is its label): the
// choices the printer offers for the current paper, refilled at every
// showing; nothing selected writes 0 (off).
class GBookletCombo : public GComboControl {
public:
    GBookletCombo(std::unique_ptr<GBookletFeature> feature, const Item* items);
    ~GBookletCombo() override;

    void display(int all) override;
    void onCommand() override;
    void fill() override;

private:
    std::unique_ptr<GBookletFeature> m_booklet;
};
