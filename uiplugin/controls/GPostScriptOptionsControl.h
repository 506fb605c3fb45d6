#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstddef>
#include <memory>

class GPostScriptOptionsFeature;

// Two lists: item 1 the option of key 570 (strings 13503 for 2 and 13501 for
// 0, each only when it has a text, and 13502 for 1), item 3 the value of 571
// (13504 for 0, 13506 for 2, 13505 for 1). Without string 13503 the option
// is 1 from the moment the page exists. The items are never hidden or
// greyed. It owns its feature.
class GPostScriptOptionsControl : public GDialogControl {
public:
    GPostScriptOptionsControl(std::unique_ptr<GPostScriptOptionsFeature> feature, const Item* items);
    ~GPostScriptOptionsControl() override;

    // Any notification of a list takes that list.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    // Each list selects the entry of its key's value.
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override { }

    // Writes the list's selection: list 1 through the option (with nothing
    // selected 1 without string 13503, else 2), list 3 to 571 (0 with
    // nothing selected).
    virtual void applyItem(size_t index);
    virtual void fillLists();

private:
    static bool hasFirstChoice();

    std::unique_ptr<GPostScriptOptionsFeature> m_options;
    GComboBoxAccess m_optionList;
    GComboBoxAccess m_valueList;
};
