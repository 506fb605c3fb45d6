#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/watermarks/GWatermarkSelection.h"

#include <memory>

// The effects page's watermark choice (item 0, a combo box): the none label,
// then every named definition in list order.
class GWatermarkList : public GDialogControl {
public:
    GWatermarkList(std::unique_ptr<GWatermarkSelection> selection, const Item* items);
    ~GWatermarkList() override;

    // A new choice in the combo box selects that name: 1.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int force) override;
    void onCommand() override { }
    void refreshState() override;
    virtual void fillList();

private:
    std::unique_ptr<GWatermarkSelection> m_selection;
    GComboBoxAccess m_combo;
};
