#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/controls/GOwnerDrawTabStrip.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <memory>

// The feature a tab strip selects from: its value is the selected tab.
class GTabStripFeature : public GValueFeature {
public:
    using GValueFeature::GValueFeature;

    virtual int16_t choiceCount() = 0;
    virtual bool isOn() = 0;
    // Called while the feature is off.
    virtual void reset() = 0;
};

// A tab strip bound to a feature: the selected tab is the feature's value,
// and clicks, arrow keys and redraws write it back. The item's window
// procedure is replaced by the strip's, which hands it the arrow keys.
class GTabStripControl : public GDialogControl {
public:
    // Owns the feature; asks its number of choices once.
    GTabStripControl(std::unique_ptr<GTabStripFeature> feature, const Item* items);
    // Leaves the window table.
    ~GTabStripControl() override;

    // Shows the value and invalidates the item when forced or changed; the
    // feature's state is not applied.
    void refresh(int all) override;
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // One tab labelled with string 11023; the page opens on tab 0.
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

    GOwnerDrawTabStrip& strip() { return m_strip; }
    // The control whose item is the window; null when none is.
    static GTabStripControl* forWindow(HWND window);

private:
    static LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Takes the item out of the window table and, when it still exists,
    // gives it back its own procedure.
    void forgetItem();

    GOwnerDrawTabStrip m_strip;
    std::unique_ptr<GTabStripFeature> m_tabFeature;
    HWND m_item = nullptr;
    WNDPROC m_savedProcedure = nullptr;
    int16_t m_choices;
};
