#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GQualityModeFeature;

// The print quality mode as three radios (items 0 to 2); the third is
// disabled while its lock is set. Owns its feature.
class GQualityModeRadios : public GDialogControl {
public:
    GQualityModeRadios(std::unique_ptr<GQualityModeFeature> feature, const Item* items);
    ~GQualityModeRadios() override;

    // A click on the first radio may show the transparency notice before
    // the choice is taken.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int all) override;
    // The first checked radio: 0, 1, else 2.
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GQualityModeFeature> m_mode;
};
