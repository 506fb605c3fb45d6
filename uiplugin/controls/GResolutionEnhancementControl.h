#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GResolutionEnhancementFeature;

// Resolution enhancement as two radios: item 0 on (4), item 1 off (0). At
// 1200 x 1200 dpi it shows off whatever is stored. It owns its feature.
class GResolutionEnhancementControl : public GDialogControl {
public:
    GResolutionEnhancementControl(std::unique_ptr<GResolutionEnhancementFeature> feature, const Item* items);
    ~GResolutionEnhancementControl() override;

    void display(int all) override;
    // Item 0 checked writes 4, anything else 0.
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GResolutionEnhancementFeature> m_enhancement;
};
