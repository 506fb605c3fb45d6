#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstddef>
#include <memory>

class GOption574Feature;

// A list (item 1: string 13508 for 0, 13509 for 1) for key 574 and two
// check boxes (items 2 and 3) for 575 and 576. The items are never hidden
// or greyed. It owns its feature.
class GOption574Control : public GDialogControl {
public:
    GOption574Control(std::unique_ptr<GOption574Feature> feature, const Item* items);
    ~GOption574Control() override;

    // Any notification of the list or a box takes that item.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    // The list selects the entry of 574; a box is checked when its key is 1.
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override { }

    // The list's selection (0 with none) to 574, or a box's check (1 when
    // checked) to 575 or 576.
    virtual void applyItem(size_t index);
    virtual void fillLists();

private:
    std::unique_ptr<GOption574Feature> m_option;
    GComboBoxAccess m_list;
};
