#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/features/GUpdateFromPrinterFeature.h"

#include <memory>

// The button that asks the printer for its configuration (item 0), under
// the wait cursor. It is enabled only while the printer answers queries
// (key 313).
class GUpdateFromPrinterButton : public GDialogControl {
public:
    GUpdateFromPrinterButton(std::unique_ptr<GUpdateFromPrinterFeature> feature, const Item* items);
    ~GUpdateFromPrinterButton() override;

    // 1 when the printer answered; otherwise an error box (string 11059 when
    // it did not answer at all, status 8, else 11058) and 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;

private:
    std::unique_ptr<GUpdateFromPrinterFeature> m_update;
};
