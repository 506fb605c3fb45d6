#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GBackCoverFeature;

// The back cover choice: items 0 to 2 are radios for the values 0, 1 and 2;
// items 3 to 7 are texts, of which the section shows some. Owns its feature.
class GBackCoverControl : public GDialogControl {
public:
    // Lets the back cover's source follow the first paper's.
    GBackCoverControl(std::unique_ptr<GBackCoverFeature> feature, const Item* items);
    ~GBackCoverControl() override;

    // A click on a radio takes and shows the value: 1. Other notifications
    // of the radios answer 1 too; the rest, and everything while the sheet
    // is locked, goes to the base.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    // Forced or changed: checks the value's radio (0 for any value but 1
    // and 2); the section texts always.
    void display(int all) override;
    // The first checked radio, -1 for none; 0 and 1 keep the source.
    void onCommand() override;
    void refreshState() override;

    // Section 1: items 3, 6, 7; section 2: item 4; else items 5, 6, 7.
    virtual void showSectionTexts();

private:
    std::unique_ptr<GBackCoverFeature> m_backCover;
};
