#pragma once
#include "uiplugin/GComboBoxAccess.h"
#include "uiplugin/GDialogControl.h"

#include <memory>

class GValueFeature;

// The fixed device entry as a list of 7 and 8, refilled at every showing;
// nothing selected writes 7.
class GKey274Combo : public GDialogControl {
public:
    GKey274Combo(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GKey274Combo() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;
    // The entries whose strings load.
    virtual void fill();

private:
    std::unique_ptr<GValueFeature> m_valueFeature;
    GComboBoxAccess m_combo;
};
