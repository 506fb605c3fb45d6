#pragma once
#include "uiplugin/GBookletFeature.h"
#include "uiplugin/GComboBoxAccess.h"
#include "uiplugin/GDialogControl.h"

#include <memory>

// The booklet choices as a list on item 1 (item 0 is its label): the
// choices the printer offers for the current paper, refilled at every
// showing; nothing selected writes 0 (off).
class GBookletCombo : public GDialogControl {
public:
    GBookletCombo(std::unique_ptr<GBookletFeature> feature, const Item* items);
    ~GBookletCombo() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;
    virtual void fill();

private:
    std::unique_ptr<GBookletFeature> m_booklet;
    GComboBoxAccess m_combo;
};
