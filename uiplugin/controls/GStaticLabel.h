#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GValueFeature;

// A label whose text follows a colour mode: string 11360 for the modes 7
// to 10, 11361 for the others.
class GStaticLabel : public GDialogControl {
public:
    static constexpr UINT kAutomaticText = 11360;
    static constexpr UINT kCustomText = 11361;

    GStaticLabel(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GStaticLabel() override;

    // Sets the text unless all is 0 and the mode did not change in the edit.
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override;

private:
    std::unique_ptr<GValueFeature> m_mode;
};
