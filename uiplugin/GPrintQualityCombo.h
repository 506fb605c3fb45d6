#pragma once
#include "uiplugin/GComboBoxAccess.h"
#include "uiplugin/GDialogControl.h"

#include <memory>

class GPrintQualityFeature;

// The print quality choices of the printer's resolution modes as a list on
// item 1, each with its display string. Owns its feature.
class GPrintQualityCombo : public GDialogControl {
public:
    GPrintQualityCombo(std::unique_ptr<GPrintQualityFeature> feature, const Item* items);
    ~GPrintQualityCombo() override;

    // A selection change of the list takes it: 1; other notifications of
    // the list 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    // Selects the current choice every time.
    void display(int all) override;
    // The selected choice, -1 for none, in the feature's form.
    void onCommand() override;
    void refreshState() override;

    virtual void fill();
    // The display string of a choice; 0 for none.
    static UINT displayStringOf(int16_t choice);

private:
    std::unique_ptr<GPrintQualityFeature> m_quality;
    GComboBoxAccess m_list;
};
