#pragma once
// What a UI plug-in shares with the driver user interface library that hosts
// it: the context every entry point receives, the record the host attaches to
// every page (the page's lParam), the entry points' names and C signatures,
// and the values of the context's words. Both records live in memory only and
// carry pointers, so their size fields hold their sizeof; the field order is
// fixed and both sides rely on it.
//
// A plug-in is a library exporting, undecorated and with these signatures:
//     extern "C" uint16_t UI_INTERFACEVERSION();              // must answer 2
//     extern "C" uint16_t UI_INITIALIZE(UI_PLUGIN_CONTEXT*, uint16_t pageIndex);
//     extern "C" uint16_t UI_DESTROY(UI_PLUGIN_CONTEXT*);
//     extern "C" uint16_t UI_CONFIGTOSETTINGS(UI_PLUGIN_CONTEXT*);
//     extern "C" uint16_t UI_SETTINGSTOCONFIG(UI_PLUGIN_CONTEXT*);
// UI_INITIALIZE is called twice per sheet: with pPages null it answers the
// number of pages it wants; with pPages set it fills that many records from
// pageIndex on and answers the number filled. It never writes past the
// cPages records the host provides.
#include "platform/ui/Prsht.h"

#include <cstdint>

class GAttributeComposite;
class GUIDriver;
class MPersistentObject;
struct PROPSHEET_REQUEST;
struct UI_PLUGIN_CONTEXT;

// The host's page hook: a plug-in's page dialog procedure passes it every
// message (window, message, wParam, lParam, the context). It answers 0.
using PFNUIPAGEHOOK = LRESULT (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UI_PLUGIN_CONTEXT* pContext);

struct UI_PLUGIN_CONTEXT {
    DWORD cbSize;                     // sizeof(UI_PLUGIN_CONTEXT)
    GUIDriver* pUIDriver;             // the driver object; its GDriver gives names and queries
    GAttributeComposite* pSettings;   // the settings being edited; a plug-in may replace it
    MPersistentObject* pDeviceModel;  // the device model; its key-76 child is the printer
    HMODULE hDriverModule;            // the hosting library's module
    DWORD dwSheetKind;                // UI_SHEET_DOCUMENT, UI_SHEET_DEVICE, or UI_SHEET_NONE
    DWORD dwSheetFlags;               // UI_SHEETFLAG_ bits; 0 in the configuration pass
    PFNUIPAGEHOOK pfnPageHook;        // null in the configuration pass
    WORD cPages;                      // records in pPages
    WORD wReserved;                   // never read
    PROPSHEETPAGEW* pPages;           // null in the count pass and the configuration pass
    PROPSHEET_REQUEST* pRequest;      // null in the configuration pass
    void* pPlugInData;                // the called plug-in's own object; null until it stores one
    LPWSTR pDriverName;               // zero-terminated copies owned by the host
    LPWSTR pPrinterName;
    LPWSTR pPortName;
};

// Attached by the host to every page record it hands a plug-in (the record's
// lParam). The plug-in owns only pPageObject and frees it in UI_DESTROY.
struct UI_PLUGIN_PAGE {
    DWORD cbSize;      // sizeof(UI_PLUGIN_PAGE)
    HWND hPageWnd;     // set at the page's dialog initialisation
    HANDLE hHostPage;  // the host sheet's handle of the page, null when refused
    UI_PLUGIN_CONTEXT* pContext;
    BOOL bCreated;      // 1 once the page was created
    BOOL bReleased;     // 1 once the page was released
    void* pPageObject;  // the plug-in's object for the page
};

using PFNUIINTERFACEVERSION = uint16_t (*)();
using PFNUIINITIALIZE = uint16_t (*)(UI_PLUGIN_CONTEXT* pContext, uint16_t pageIndex);
using PFNUICONTEXTCALL = uint16_t (*)(UI_PLUGIN_CONTEXT* pContext);  // the other three entries

inline constexpr const char UI_ENTRY_INTERFACEVERSION[] = "UI_INTERFACEVERSION";
inline constexpr const char UI_ENTRY_INITIALIZE[] = "UI_INITIALIZE";
inline constexpr const char UI_ENTRY_DESTROY[] = "UI_DESTROY";
inline constexpr const char UI_ENTRY_CONFIGTOSETTINGS[] = "UI_CONFIGTOSETTINGS";
inline constexpr const char UI_ENTRY_SETTINGSTOCONFIG[] = "UI_SETTINGSTOCONFIG";

// The only interface version the host uses.
inline constexpr uint16_t UI_INTERFACE_VERSION = 2;

// dwSheetKind. A plug-in reads bits 0 and 1 as "document pages" and bit 2 as
// "device pages".
inline constexpr DWORD UI_SHEET_NONE = 0;  // the configuration pass
inline constexpr DWORD UI_SHEET_DOCUMENT = 3;
inline constexpr DWORD UI_SHEET_DEVICE = 4;
inline constexpr DWORD UI_SHEETKIND_DOCUMENT_BITS = 0x3;
inline constexpr DWORD UI_SHEETKIND_DEVICE_BIT = 0x4;

// dwSheetFlags; the low two bits are the access flags.
inline constexpr DWORD UI_SHEETFLAG_NOPERMISSION = 0x1;  // no setting may be changed
inline constexpr DWORD UI_SHEETFLAG_NOSTORE = 0x2;       // the result is not stored with the printer
inline constexpr DWORD UI_SHEETFLAG_ACCESS_MASK = 0x3;

// The page index of a request for one page of a dialog of its own: the host
// provides exactly one record and calls the first plug-in only.
inline constexpr uint16_t UI_SINGLE_PAGE_INDEX = 0x789A;
