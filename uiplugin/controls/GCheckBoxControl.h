#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GValueFeature;

// A check box over a 16-bit setting: checked exactly when the value is 1;
// a click writes 1 or 0. It owns its feature.
class GCheckBoxControl : public GDialogControl {
public:
    GCheckBoxControl(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GCheckBoxControl() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

protected:
    GValueFeature* valueFeature() const { return m_valueFeature.get(); }
    // The box's check state: 0 clear, 1 checked, 2 indeterminate.
    UINT checkState() const;
    void setCheck(UINT state);

private:
    std::unique_ptr<GValueFeature> m_valueFeature;
};
