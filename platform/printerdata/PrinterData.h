#pragma once
#include "platform/win/WinTypes.h"

// The spooler's printer-data calls, on a printer handle registered with
// registerPrinterHandle. They keep their values in the printer's
// PrinterDataStore. An unknown handle answers ERROR_INVALID_HANDLE; a change
// through a handle without the right to administer the printer answers
// ERROR_ACCESS_DENIED. Narrow value names and text data are in the ANSI code
// page; sizes are in bytes.

// A buffer shorter than the value answers ERROR_MORE_DATA with the size in
// *pcbNeeded and nothing copied.
DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
DWORD SetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
DWORD DeletePrinterDataA(HANDLE hPrinter, LPCSTR pValueName);
DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName);

// Values in the order they were first set. With cbValueName and cbData both
// 0 the call answers the largest name and data sizes of all values instead.
// A short buffer answers ERROR_MORE_DATA with the sizes needed.
DWORD EnumPrinterDataA(HANDLE hPrinter, DWORD dwIndex, LPSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
    LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);
DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
    LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);
