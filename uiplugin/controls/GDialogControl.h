#pragma once
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <vector>

class GFeature;

// Binds a feature to items of a dialog template: shows its value, turns the
// user's actions into new values and shows, hides, enables or disables its
// items. Show and enable calls are cached until the next attach.
class GDialogControl {
public:
    // Item id and help context id; a help id of 0 or -1 means no help. The
    // list, ended by a zero item id, is also the help id array for WinHelp.
    struct Item {
        uint32_t id;
        uint32_t helpId;
    };

    // Copies the items up to the zero item id, which is kept.
    GDialogControl(GFeature* feature, const Item* items);
    virtual ~GDialogControl() = default;
    GDialogControl(const GDialogControl&) = delete;
    GDialogControl& operator=(const GDialogControl&) = delete;

    // The feature's state applied, then its value shown.
    virtual void refresh(int all);
    // WM_COMMAND reaches onCommand and answers 1; other messages answer 0.
    // The answer tells the page whether the control changed anything.
    virtual int handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void onAttach() { }
    virtual int ownsWindow(HWND window);
    virtual int hasControlId(uint16_t id);
    virtual int isSame(const GDialogControl* other) { return other == this; }
    const Item* idList() const { return m_items.data(); }
    // With all 0 a control may skip when its feature did not change.
    virtual void display(int all) = 0;
    virtual void onCommand() = 0;
    virtual void refreshState() = 0;
    // 0 shows and enables every item, 1 shows and disables, 2 hides (the
    // enable state stays); other values do nothing.
    virtual void setState(int16_t state);
    virtual void enableAll(int flag);
    // Never enables while bit 0 of the access flags is set.
    virtual void enableItem(size_t index, int flag);
    virtual void showAll(int flag);
    virtual void showItem(size_t index, int flag);
    HWND window() const { return m_window; }

    // Takes the page window and forgets the cached show and enable states.
    void attach(HWND window);
    uint32_t itemId(size_t index) const { return index < itemCount() ? m_items[index].id : 0; }
    size_t itemCount() const { return m_items.size() - 1; }
    // Whether some item has a real help id.
    bool hasHelp() const;
    GFeature* feature() const { return m_feature; }

private:
    HWND m_window = nullptr;
    int m_shown = 1;
    int m_enabled = 1;
    int m_shownKnown = 0;
    int m_enabledKnown = 0;
    std::vector<Item> m_items;
    GFeature* m_feature;
};
