#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/features/GFeature.h"
#include "uiplugin/pages/GModalSubDialog.h"

#include <memory>

// A button (item 0) that opens a sub-dialog over the page; Cancel in the
// sub-dialog undoes what was changed inside it. It owns its feature and the
// sub-dialog, and follows its feature's state.
class GSubDialogButton : public GDialogControl {
public:
    GSubDialogButton(std::unique_ptr<GFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items);
    ~GSubDialogButton() override;

    // A click runs the sub-dialog: 1 when it ended with OK, else 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;
    GModalSubDialog& subDialog() const { return *m_dialog; }

private:
    std::unique_ptr<GFeature> m_ownFeature;
    std::unique_ptr<GModalSubDialog> m_dialog;
};
