#pragma once
#include "uiplugin/controls/GTabStripControl.h"

#include <cstdint>

// The section of the paper page being edited (UI state 0x40000054): 0 the
// first or only paper, 1 the pages after the first, 2 the back cover. The
// paper page's tab strip selects it; its tabs beyond the first show only
// while the pages after the first use their own paper (key 264).
class GPaperSectionFeature : public GTabStripFeature {
public:
    // Adds the section key to the UI state with 0 when missing; the number
    // of sections is key 919, 2 when absent.
    explicit GPaperSectionFeature(GSheetModel* model);

    // Written to the UI state.
    int setValue(int16_t value) override;
    // The section or key 264 changed.
    int changedInEdit() override;
    int16_t choiceCount() override { return sectionCount(); }
    bool isOn() override { return differentPaperOn(); }
    void reset() override { resetBackCover(); }

    int16_t sectionCount() const { return m_sectionCount; }
    bool differentPaperOn();
    // With a back cover choice (920): 920 := 0 and 921 := the first paper's
    // source (258).
    void resetBackCover();

private:
    int16_t m_sectionCount = 2;
};
