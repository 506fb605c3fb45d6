#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <memory>
#include <vector>

class GDialogControl;
class GSheetModel;

// One property page or sub-dialog of the plug-in: it owns its controls,
// runs the page's dialog procedure, brackets every user action as one change
// of the sheet model, runs the rules after it and refreshes its controls.
class GPage {
public:
    // The help file path is taken from the model now.
    GPage(GSheetModel* model, uint16_t templateId, uint16_t helpId);
    virtual ~GPage();
    GPage(const GPage&) = delete;
    GPage& operator=(const GPage&) = delete;

    virtual void addControl(std::unique_ptr<GDialogControl> control);
    // Each control takes the page window and shows itself.
    virtual void attachControls();
    virtual void refreshControls(int all);
    // Every control handles the message inside one change.
    virtual int dispatchToAll(UINT message, WPARAM wParam, LPARAM lParam);
    // The first control that owns the window handles it inside one change.
    virtual int dispatchToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int dispatchToItem(int itemId, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual HWND window() const { return m_window; }
    // WinHelp over the item list of the first control with help that owns
    // the window: 1, or 0 when there is none.
    virtual int showHelp(HWND window, UINT command);
    virtual GDialogControl* controlForWindow(HWND window);
    virtual GDialogControl* helpControlForWindow(HWND window);
    virtual void setWindow(HWND window) { m_window = window; }
    // Rules and refresh after a bracketed change, then the bracket closes.
    virtual void endEdit(int handled);

    GSheetModel* model() const { return m_model; }
    uint16_t templateId() const { return m_templateId; }
    const std::vector<std::unique_ptr<GDialogControl>>& controls() const { return m_controls; }

    // A dialog procedure for a page whose WM_INITDIALOG lParam is the page
    // itself; the page is kept in the window's DWLP_USER.
    static INT_PTR pageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void showPageHelp();

    GSheetModel* m_model;
    uint16_t m_templateId;
    uint16_t m_helpId;
    HWND m_window = nullptr;
    RWWString m_helpPath;
    std::vector<std::unique_ptr<GDialogControl>> m_controls;
};
