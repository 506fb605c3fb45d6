#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstddef>

class GFeature;

// A control whose list is the combo box on one of its items: the list is
// bound and filled once the page window exists, and a selection change of
// the list is taken. The derived control fills the list, shows the
// feature's value and writes the selection.
class GComboControl : public GDialogControl {
public:
    GComboControl(GFeature* feature, const Item* items, size_t listItem);

    // A selection change of the list runs onSelectionChange and answers 1;
    // another notification of the list answers 0; every other message goes
    // to the base handler.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Binds the list and fills it.
    void onAttach() override;
    // Applies the feature's state.
    void refreshState() override;

    virtual void fill() = 0;

protected:
    // Runs onCommand.
    virtual void onSelectionChange();
    // Adds the display string with the data; a string that does not load
    // adds nothing.
    void addDisplayString(UINT stringId, int32_t data);
    GComboBoxAccess& list() { return m_list; }

private:
    size_t m_listItem;
    GComboBoxAccess m_list;
};
