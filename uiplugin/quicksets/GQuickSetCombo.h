#pragma once
#include "platform/rw/RWCString.h"
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/quicksets/GQuickSetPool.h"

#include <cstdint>
#include <memory>

class GQuickSetComboState;

// The quick-set combo box with its edit field (item 0) and the button beside
// it (item 1) that every settings page carries: choosing a name applies the
// quick set; typing a name and pressing the button stores the settings under
// it, renames the current quick set, and the button deletes a chosen one.
// The combo controls of a sheet share one record of the combo state.
class GQuickSetCombo : public GDialogControl {
public:
    GQuickSetCombo(std::unique_ptr<GQuickSetPool> pool, const Item* items);
    ~GQuickSetCombo() override;

    // The first combo of the sheet adds the printer defaults' entry and finds
    // the state; every combo fills its list.
    void onAttach() override;
    void display(int all) override;
    void onCommand() override { }
    // The button is enabled only while the sheet is writable and the state
    // is not the printer defaults'.
    void refreshState() override;
    // Commands from the button and the combo box; other messages answer 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Stores the settings under the typed name (asking for one when there is
    // none and before replacing an entry): 1 when stored.
    virtual int saveAs();
    virtual int deleteCurrent();
    virtual int rename();
    virtual void fillList();
    virtual void setButtonText(int16_t id);
    virtual void enterDefaults();
    virtual void enterStored();
    virtual void enterRenaming();
    virtual void enterNaming();
    virtual void enterUntitled();

    GQuickSetPool& pool() const { return *m_pool; }
    GQuickSetComboState& comboState() const;

private:
    void enter(int16_t state, int16_t modified, int16_t buttonText);
    void resetDefaultButton(int force);
    // A name from the text entry dialog, also shown in the edit field: false
    // when the user did not give one.
    bool askForName(RWCString& name);
    HWND comboWindow() const;

    std::unique_ptr<GQuickSetPool> m_pool;
    GComboBoxAccess m_combo;
};
