#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GValueFeature;

// One of three choices (the feature's value, 0 to 2) on a single item that
// shows the choice's name (strings 11395 to 11397). The item's window
// procedure is replaced by the selector's, which passes every message on to
// the item's own procedure and steps the choice with the left and right
// arrow keys, stopping at either end. A value outside 0 to 2 shows as 0.
class GThreeChoiceSelector : public GDialogControl {
public:
    GThreeChoiceSelector(std::unique_ptr<GValueFeature> feature, const Item* items);
    // Gives a living item its own procedure back.
    ~GThreeChoiceSelector() override;

    // Takes the item over.
    void onAttach() override;
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override;
    // The shown choice, one step to the left (-1) or right (1); the feature
    // is written inside one change of the sheet.
    void step(int direction);
    int16_t choice() const { return m_choice; }

private:
    static LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void forgetItem();

    std::unique_ptr<GValueFeature> m_valueFeature;
    HWND m_item = nullptr;
    WNDPROC m_savedProcedure = nullptr;
    int16_t m_choice = 0;
};
