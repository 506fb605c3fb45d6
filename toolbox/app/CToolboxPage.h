#pragma once
#include "platform/ui/Prsht.h"
#include "platform/ui/WinUser.h"
#include "toolbox/app/CHelpIdMap.h"

#include <cstdint>

// The base of the property sheet's pages: routes a page's dialog messages to
// the operations below, fills the page's printer list box and answers the
// sheet's notifications. Each item of the list box carries its printer list
// index as item data, and a choice is read back through it, since printers
// on local ports may be left out of the box.
class CToolboxPage {
public:
    static constexpr int kPrinterList = 943;
    static constexpr int kPrinterPicture = 922;
    static constexpr int kLogo = 954;

    // helpMapId: the page's help-map resource in the module.
    CToolboxPage(int pageIndex, int templateId, int titleId, HMODULE module, uint32_t helpMapId);
    virtual ~CToolboxPage();
    CToolboxPage(const CToolboxPage&) = delete;
    CToolboxPage& operator=(const CToolboxPage&) = delete;

    virtual INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Adds every listed printer (with flag 0x200 of the first printer's
    // capability record, those not on local ports) and selects the item of
    // the printer list index, else the first item.
    virtual void FillPrinterList(int selection);
    // Empties the box first; a selection of 0 keeps the box's current printer.
    virtual void RefillPrinterList(int selection);
    HWND GetWindow() const { return m_window; }
    int IsInitialised() const { return m_initialised; }
    int GetTemplateId() const { return m_templateId; }
    virtual void OnHelp();
    virtual INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam);
    virtual int OnDrawItem(const DRAWITEMSTRUCT* item);
    virtual int OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
    virtual int OnLButtonDown(HWND window, WPARAM keys, LPARAM position);
    virtual int OnMouseMove(HWND window, WPARAM keys, LPARAM position);
    virtual int OnSetCursor(HWND window, WPARAM wParam, LPARAM lParam);
    virtual int OnSysCommand(HWND window, WPARAM command, LPARAM lParam);
    virtual int OnTrainingCard(HWND window, WPARAM action, LPARAM lParam);
    virtual int OnSetActive(HWND window);
    virtual int OnKillActive(HWND window);
    // The page's window is gone (the sheet removed the page or was destroyed).
    virtual void OnDestroy();

    // The page record for the sheet: its template and title as resource numbers.
    void MakePageRecord(PROPSHEETPAGEA& record);
    // The printer list index of the box's selection; -1 without one.
    int SelectedPrinter() const;
    // Selects the item of the printer list index; false when the box has none.
    bool SelectPrinterItem(int printerIndex);
    int PageIndex() const { return m_pageIndex; }
    int IsActive() const { return m_active; }
    HMODULE Module() const { return m_module; }
    const CHelpIdMap& HelpMap() const { return m_helpMap; }

protected:
    // Makes control 1690 a link to the maker's web site (capability string
    // 26 of the first listed printer).
    void MakeWebSiteLink();
    // The hand cursor of the links (cursor 2645 of the page's module).
    void SetHandCursor() const;

    CHelpIdMap m_helpMap;
    int m_pageIndex;
    int m_templateId;
    int m_titleId;
    HMODULE m_module;
    HWND m_window = nullptr;
    uint8_t m_initialised = 0;
    int m_active = 0;
};

// The dialog procedure of every page; the page object comes from the page
// record's lParam at WM_INITDIALOG.
INT_PTR PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when the control exists, is enabled, and the position (client
// coordinates of the dialog in the low and high words) lies inside it.
int HitControl(int controlId, HWND dialog, WPARAM keys, LPARAM position);
