#pragma once
// The printer interface library's entries, as the spooler and applications
// call them by name. No exception leaves an entry: it becomes the entry's
// failure result.
#include "platform/dc/WinGdi.h"
#include "platform/spooler/Winddiui.h"
#include "platform/ui/ComPropSheet.h"
#include "platform/win/WinTypes.h"

struct DEVMODEW;

extern "C" {

// Library start-up and unload; thread events do nothing.
BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput, DEVMODEW* pDevMode);
LONG DrvDocumentProperties(
    HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput, DEVMODEW* pdmInput, DWORD fMode);
LONG DrvAdvancedDocumentProperties(
    HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput, DEVMODEW* pdmInput);
BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode);
LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo);
BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
INT DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, void* pvIn, ULONG cbOut, void* pvOut);

}  // extern "C"
