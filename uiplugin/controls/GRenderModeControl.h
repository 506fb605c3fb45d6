#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/features/GRenderModeFeature.h"

#include <memory>

// The render modes: item 0 frames radios 1 to 4 for modes 0 to 3. Without
// render modes in the device (setting 566) the five items are hidden at
// every showing and stay so until a state shows them.
class GRenderModeControl : public GDialogControl {
public:
    GRenderModeControl(std::unique_ptr<GRenderModeFeature> feature, const Item* items);
    ~GRenderModeControl() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GRenderModeFeature> m_modeFeature;
};
