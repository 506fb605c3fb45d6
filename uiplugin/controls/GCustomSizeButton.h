#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/pages/GModalSubDialog.h"

#include <memory>

// The custom sizes button (item 0): a click selects the current paper size
// in the units model and runs the custom sizes sub-dialog, whose own Cancel
// decides what stays. Disabled on a read-only sheet.
class GCustomSizeButton : public GDialogControl {
public:
    GCustomSizeButton(
        std::unique_ptr<GMeasurementUnits> units, std::unique_ptr<GModalSubDialog> dialog, const Item* items);
    ~GCustomSizeButton() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;
    GModalSubDialog& subDialog() const { return *m_dialog; }

private:
    std::unique_ptr<GMeasurementUnits> m_units;
    std::unique_ptr<GModalSubDialog> m_dialog;
};
