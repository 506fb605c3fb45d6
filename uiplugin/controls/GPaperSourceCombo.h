#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GPaperSourceFeature;

// The paper source list of the paper page (item 0, a combo box): the
// installed trays and, where the settings allow, the media entries 11102 to
// 11112. Choosing source 18 may show the source notice. Owns its feature.
class GPaperSourceCombo : public GComboControl {
public:
    GPaperSourceCombo(std::unique_ptr<GPaperSourceFeature> feature, const Item* items);
    ~GPaperSourceCombo() override;

    // Refills the list and selects the feature's value.
    void display(int all) override;
    // The selected code; 19 when nothing is selected.
    void onCommand() override;
    void fill() override;

protected:
    // Writes the selection; the source-18 notice when that is chosen.
    void onSelectionChange() override;

private:
    std::unique_ptr<GPaperSourceFeature> m_sourceFeature;
};
