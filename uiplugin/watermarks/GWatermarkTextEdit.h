#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/controls/GListBoxAccess.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <cstdint>
#include <memory>

// The watermark editor's list of definitions (item 0), its New (1) and
// Delete (2) buttons and the text edit (3). Typing a text turns the working
// copy into a new or changed definition named after it; New stores a
// pending definition first; at the limit, with nothing selected, no new
// text can be typed.
class GWatermarkTextEdit : public GDialogControl {
public:
    GWatermarkTextEdit(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items);
    ~GWatermarkTextEdit() override;

    // Delete, New, a choice in the list and typing: 1 when something was
    // taken; a refused text or a cancelled deletion: 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int force) override;
    void onCommand() override { }
    void refreshState() override;
    virtual void fillList();

private:
    int deleteSelected();
    int startNew();
    int chooseFromList();
    int textChanged();
    RWWString editText();
    void selectWorkingName();
    void focusEdit();
    bool pending();

    std::unique_ptr<GWatermarkDefinitions> m_definitions;
    GListBoxAccess m_list;
    int32_t m_lostFocus = 0;
};
