#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/features/GDeviceOptionFeature.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/pages/GModalSubDialog.h"

#include <memory>

// An optional device's items: a companion item (0), a list of its n entries
// (1, strings 11041 on) and a button (2) that opens its sub-dialog. The
// three show only while the device is installed; the button alone takes
// the state.
class GDeviceOptionControl : public GDialogControl {
public:
    GDeviceOptionControl(std::unique_ptr<GDeviceOptionFeature> feature, std::unique_ptr<GModalSubDialog> dialog,
        int16_t entries, const Item* items);
    ~GDeviceOptionControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;
    // Every item shown and enabled, then the state on the button alone.
    void setState(int16_t state) override;
    // 0 shows and enables the button, 1 disables it, 2 hides it.
    virtual void setButtonState(int16_t state);
    virtual void fill();

private:
    std::unique_ptr<GDeviceOptionFeature> m_device;
    std::unique_ptr<GModalSubDialog> m_dialog;
    int16_t m_entries;
    GComboBoxAccess m_combo;
};
