#pragma once
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GSheetModel;

// The information button of the general page (item 0): a click shows the
// About dialog. It changes no setting.
class GInfoButton : public GDialogControl {
public:
    GInfoButton(std::unique_ptr<GAboutDialog> dialog, const Item* items);
    ~GInfoButton() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { setState(0); }

private:
    std::unique_ptr<GAboutDialog> m_dialog;
};
