#pragma once
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GSheetModel;

// The About button of every page (one item): it draws its picture and opens
// the About dialog over the page. It changes no setting.
class GAboutButton : public GDialogControl {
public:
    GAboutButton(GSheetModel* model, const Item* items);
    ~GAboutButton() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { }

private:
    GAboutButton(std::unique_ptr<GAboutDialog> dialog, const Item* items);

    std::unique_ptr<GAboutDialog> m_dialog;
};
