#pragma once
#include "platform/ui/WinUser.h"
#include "toolbox/app/CHelpIdMap.h"

// The base of the toolbox's dialogs: binds a template of a resource module to
// the object, shows it modally or modelessly, routes the window's messages to
// the operations below and gives every dialog a context-help map, a
// normal-weight font, a button-face brush and the printer it is about.
// A modeless dialog's object must outlive its window.
class CToolboxDialog {
public:
    // module: the toolbox resources when null; parent: the main window when null.
    CToolboxDialog(HMODULE module, int templateId, HWND parent);
    virtual ~CToolboxDialog();
    CToolboxDialog(const CToolboxDialog&) = delete;
    CToolboxDialog& operator=(const CToolboxDialog&) = delete;

    // The dialog's result, -1 when the template is missing or CanCreate refuses.
    INT_PTR ShowModal();
    // 1 when the window was made.
    int ShowModeless();

    virtual INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam);
    virtual void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item);
    virtual void OnCommand(HWND window, int commandId, HWND control, int notification);
    virtual HBRUSH OnCtlColor(HWND window, HDC dc, HWND control, UINT message);
    virtual void SetRealName(const char* text);
    virtual void SetPortName(const char* text);
    virtual INT_PTR OnHelp(HWND window, const HELPINFO* info);
    virtual void OnContextMenu(HWND window, HWND clicked, int x, int y);
    virtual void OnPaint(HWND window, HDC dc);
    virtual void OnDestroy(HWND window);
    virtual void OnLButtonDown(WPARAM keys, int x, int y);
    virtual void OnRButtonDown(WPARAM keys, int x, int y);
    virtual void OnMouseMove(WPARAM keys, int x, int y);
    virtual INT_PTR OnSetCursor(HWND under, int hitTest, int mouseMessage);
    virtual int CanCreate();

    // The common start of every OnInitDialog: keeps the window, makes the
    // normal font once and centres the window on its parent. 1.
    int InitCommon(HWND window);

    HWND Window() const { return m_window; }
    HFONT NormalFont() const { return m_normalFont; }
    HBRUSH BackgroundBrush() const { return m_backgroundBrush; }
    const char* RealName() const { return m_realName; }
    const char* PortName() const { return m_portName; }
    CHelpIdMap& HelpMap() { return m_helpMap; }
    int IsModal() const { return m_modal; }

    static INT_PTR ToolboxDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    int m_templateId;
    HWND m_window = nullptr;
    HWND m_parent;
    HMODULE m_module;
    CHelpIdMap m_helpMap;
    HFONT m_normalFont = nullptr;
    HBRUSH m_backgroundBrush;
    char m_realName[64] = {};
    char m_portName[256] = {};
    int m_modal = 1;
};

// Context help for a control by a help map: on the control window with the
// help file and the one pair {control id, topic}. Nothing for a hidden
// control or one the map has no topic for.
void ShowControlHelp(const CHelpIdMap& map, HWND control, int controlId, UINT command);
