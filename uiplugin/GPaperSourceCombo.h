#pragma once
#include "uiplugin/GComboBoxAccess.h"
#include "uiplugin/GDialogControl.h"

#include <memory>

class GPaperSourceFeature;

// The paper source list of the paper page (item 0, a combo box): the
// installed trays and, where the settings allow, the media entries 11102 to
// 11112. Choosing source 18 may show the source notice. Owns its feature.
class GPaperSourceCombo : public GDialogControl {
public:
    GPaperSourceCombo(std::unique_ptr<GPaperSourceFeature> feature, const Item* items);
    ~GPaperSourceCombo() override;

    // A selection change of the list writes it and answers 1; other
    // notifications of the list answer 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    // Refills the list and selects the feature's value.
    void display(int all) override;
    // The selected code; 19 when nothing is selected.
    void onCommand() override;
    void refreshState() override;

    void fill();

private:
    std::unique_ptr<GPaperSourceFeature> m_sourceFeature;
    GComboBoxAccess m_list;
};
