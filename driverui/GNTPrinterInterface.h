#pragma once
#include "driverui/GNTUIDriver.h"
#include "platform/dc/WinGdi.h"
#include "platform/ui/ComPropSheet.h"

#include <cstdint>

struct DEVQUERYPRINT_INFO;
struct PROPSHEET_REQUEST;

// The per-printer driver object: one operation for each printer interface
// entry, the sheet request its property sheets are built from, and the
// copying of a print server's font list files. The driver server makes it
// for a GPrinterKey and hands it out through its GUIDriver part.
//
// The operations whose work is not offered yet answer their failure value:
// -1 for document properties and the two property-sheet calls, 0 for the
// others, and DOCUMENTEVENT_UNSUPPORTED for document events.
class GNTPrinterInterface final : public GNTUIDriver {
public:
    GNTPrinterInterface(
        HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName);

    virtual LONG documentProperties(
        HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input, DWORD mode);
    virtual LONG advancedDocumentProperties(
        HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input);
    virtual BOOL printerProperties(HWND window, HANDLE printer);
    // The driver's data file, which holds its device model: empty when the
    // spooler does not answer.
    RWWString& dataFilePath(RWWString& path) override;
    virtual LONG documentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL convertDevMode(
        const char16_t* printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode);
    virtual LONG devicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL devQueryPrintEx(DEVQUERYPRINT_INFO* info);
    virtual BOOL upgradePrinter(DWORD level, BYTE* info);
    virtual BOOL printerEvent(const char16_t* printerName, int event, DWORD flags, LPARAM parameter);
    virtual int documentEvent(
        HANDLE printer, HDC dc, int event, ULONG inSize, void* input, ULONG outSize, void* output);

    // A new sheet request with this object's current settings; the caller
    // frees it with freeSheetRequest. Null when it cannot be made.
    [[nodiscard]] virtual PROPSHEET_REQUEST* makeSheetRequest();
    // Frees a request and what it owns; null is ignored.
    virtual void freeSheetRequest(PROPSHEET_REQUEST* request);
    // Marks the printer as having mass-storage fonts when the configuration
    // says so, and records the configuration's list file as that of the
    // first DIMM.
    virtual void setUpMassStorageFonts();
    // For a connection to a print server's printer ("\\server\printer"):
    // fetches the font storages' list files from the server's driver
    // directory into the local driver directory. Only each list file's base
    // name is fetched, and only a list file that lies in the local driver
    // directory is written; other paths are skipped. A local printer copies
    // nothing.
    virtual void copyFromServerDriverDirectory(const RWWString& printerName);

    // The driver server's handle while a property sheet holds the object.
    void setDriverHandle(uint32_t handle) { m_driverHandle = handle; }
    uint32_t driverHandle() const { return m_driverHandle; }

private:
    uint32_t m_driverHandle = 0;
};
