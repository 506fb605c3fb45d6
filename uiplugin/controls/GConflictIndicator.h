#pragma once
#include "uiplugin/features/GConflictFeature.h"
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

// A small owner-drawn button beside a setting with rule conflicts: shown as
// its feature says, it draws its picture (two styles, each with a pressed
// form), shows the hand cursor of the resource library over itself and, on
// a click, tells the conflict in a message box. It answers 0 to every
// message, so the page's own handling goes on.
class GConflictIndicator : public GDialogControl {
public:
    // Style 1 is the read-only picture that closes the pages; 0 the others.
    GConflictIndicator(std::unique_ptr<GConflictFeature> feature, const Item* items, int style);
    ~GConflictIndicator() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Keeps the hand cursor, clears the item's class cursor and shows the
    // arrow.
    void onAttach() override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override;

private:
    void draw(const DRAWITEMSTRUCT& item);
    void showMessage();

    std::unique_ptr<GConflictFeature> m_conflict;
    int m_style;
    HCURSOR m_cursor = nullptr;
};
