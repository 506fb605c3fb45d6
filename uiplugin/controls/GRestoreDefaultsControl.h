#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/features/GRestoreDefaultsFeature.h"

#include <memory>

// The button (item 0) that restores the default settings once the user
// confirms. Owns its feature.
class GRestoreDefaultsControl : public GDialogControl {
public:
    GRestoreDefaultsControl(std::unique_ptr<GRestoreDefaultsFeature> feature, const Item* items);
    ~GRestoreDefaultsControl() override;

    // A command from the button asks (strings 11030 and 11031, OK and
    // Cancel) and restores on OK: 1 either way. Other messages answer 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;

private:
    std::unique_ptr<GRestoreDefaultsFeature> m_restore;
};
