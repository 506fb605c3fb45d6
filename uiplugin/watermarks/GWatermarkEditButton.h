#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <memory>

// The effects page's button that opens the watermark editor (item 0): the
// list is reset first; OK stores a pending definition, any other end keeps
// the saves and deletions made inside and selects the remembered watermark
// again. Disabled on a read-only sheet.
class GWatermarkEditButton : public GDialogControl {
public:
    GWatermarkEditButton(
        std::unique_ptr<GWatermarkDefinitions> definitions, std::unique_ptr<GModalSubDialog> dialog, const Item* items);
    ~GWatermarkEditButton() override;

    // A click runs the editor: 1.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;
    GWatermarkDefinitions& definitions() const { return *m_definitions; }
    GModalSubDialog& dialog() const { return *m_dialog; }

private:
    std::unique_ptr<GWatermarkDefinitions> m_definitions;
    std::unique_ptr<GModalSubDialog> m_dialog;
};
