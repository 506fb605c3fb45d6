#pragma once
#include "driverui/GJobKeys.h"
#include "driverui/GNTUIDriver.h"
#include "platform/dc/WinGdi.h"
#include "platform/ui/ComPropSheet.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class GPlugInPropertySheets;
struct DEVQUERYPRINT_INFO;
struct DOCUMENTPROPERTYHEADER;
struct PROPSHEET_REQUEST;

// The per-printer driver object: one operation for each printer interface
// entry, the sheet request its property sheets are built from, and the
// copying of a print server's font list files. The driver server makes it
// for a GPrinterKey and hands it out through its GUIDriver part.
//
// The property sheets' pages come from the device model's UI plug-ins; a
// sheet's request and its plug-in pages live from the sheet's start to its
// end. "The DEVMODE size" is devModeSize(1): 1172, or 220 for applications
// flagged for the public part only.
//
// Document events: CREATEDCPRE and RESETDCPRE hand the application's DEVMODE
// to the rendering driver as a copy stamped with the application flags and
// the local time zone; the POST events take the copy's settings as the
// working settings and free it. A document tells the job hooks of its start,
// pages and end, gets the page text drawn at the end of its pages, and a
// manual-duplex document gets the end-of-document escape and page.
class GNTPrinterInterface final : public GNTUIDriver {
public:
    GNTPrinterInterface(
        HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName);
    ~GNTPrinterInterface() override;

    // Mode 0 or no output: the DEVMODE size. Otherwise the dialog's result
    // r as 1 (IDOK) when r > 0, 2 (IDCANCEL) when r is 0, r when negative.

    virtual LONG documentProperties(
        HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input, DWORD mode);
    virtual LONG advancedDocumentProperties(
        HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input);
    // The device sheets with the caller's window as owner: 1 once confirmed
    // or cancelled, 0 when they could not be shown.
    virtual BOOL printerProperties(HWND window, HANDLE printer);
    // The driver's data file, which holds its device model: empty when the
    // spooler does not answer.
    RWWString& dataFilePath(RWWString& path) override;
    // The common property sheet UI's callback for document sheets; without
    // `info`, the request of the header in `parameter`. -1 without a header.
    virtual LONG documentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL convertDevMode(
        const char16_t* printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode);
    // The common property sheet UI's callback for device sheets. -1
    // without `info` or a header.
    virtual LONG devicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    // A DEVMODE request without a dialog: the DEVMODE size for mode 0 or no
    // output; else the settings of the input (DM_IN_BUFFER or DM_IN_PROMPT)
    // or of the printer, copied out for DM_OUT_BUFFER or DM_UPDATE, with the
    // extension block for mode 0x100A. 1, or the copy's answer.
    virtual LONG documentPropertiesByHeader(DOCUMENTPROPERTYHEADER* header);
    // The document sheets (DM_IN_PROMPT): their result, -1 when they could
    // not be shown; otherwise documentPropertiesByHeader.
    virtual LONG documentPropertiesDialog(
        HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input, DWORD mode);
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

    // Sends the end-of-document escape when the working settings print
    // manual duplex (duplex and print on back side both on), then for `flag`
    // 1 shows the end-of-document page: 1.
    virtual int sendEndDocEscape(HDC dc, int flag);
    // The first plug-in's single page as a document sheet: 1.
    virtual int endOfDocumentDialog();
    // The page text: a line of text of a watermark definition, drawn by
    // this library across the page at the end of each selected page,
    // bracketed by the colour-override escape.
    struct PageText {
        std::u16string text;
        LOGFONTW font {};
        int16_t size = 0;  // points
        COLORREF color = 0;
        int16_t shade = 0;
        int16_t angleMode = 0;
        int16_t angle = 0;  // degrees
        POINT position {};  // of the text's top left, set at each drawing
    };
    // Page-text modes: none, the first page only, every page.
    enum PageTextMode : int {
        ePageText_Off = 0,
        ePageText_FirstPage = 1,
        ePageText_EveryPage = 2
    };

    // Chooses the page text of the document from the working settings: the
    // mode from 364 -> 379 (its 382, 381 and 383), the definition of that
    // name in 366 -> 378, grey from 364 -> 585. 1.
    virtual int beginPageText();
    // Draws the page text on the page when the mode and page count ask for
    // it: 1 when nothing was to be drawn or the context cannot be saved,
    // else paintPageText's answer.
    virtual int drawPageText(HDC dc);
    // Fills the record from one definition: 1.
    virtual int setPageText(const GAttributeComposite& definition);
    // Draws the record centred on the page, turned by its angle: 1, or 0
    // without a record.
    virtual int paintPageText(HDC dc);
    // The colour of the text: with the grey flag, or none or all of red,
    // green and blue on, (S, S, S); otherwise 255 for each colour on and S
    // for the others, except that red alone at shade 255 is (255, 232, 232).
    static COLORREF pageTextColor(bool grey, bool red, bool green, bool blue, int16_t shade);
    // The escapement in degrees of an angle mode on a page of H by V dots.
    static int pageTextEscapement(int16_t angleMode, int16_t angle, int width, int height);
    int pageTextMode() const { return m_pageTextMode; }
    const PageText* pageText() const { return m_pageText.get(); }

    // The copy of a DEVMODE for the rendering driver: the caller's dmSize +
    // dmDriverExtra bytes (never more), zero-filled to at least 264, with the
    // application flags at 256 and the time zone at 260. Freed with
    // freeDevModeCopy; null for a null DEVMODE or when memory is short.
    [[nodiscard]] static DEVMODEW* copyDevModeForDriver(const DEVMODEW* devmode, uint32_t flags, int16_t zone);
    static void freeDevModeCopy(DEVMODEW* copy);
    // The local time zone at that moment in minutes east of UTC, daylight
    // saving included.
    static int16_t localZoneMinutes(std::time_t when);
    // The host callback of the end-of-document page: it answers lParam1.
    static LONG_PTR hostStub(HANDLE sheet, UINT function, LPARAM first, LPARAM second);

    // STARTPAGE events since the document's STARTDOCPOST.
    int32_t pageCount() const { return m_pageCount; }
    const GJobKeys& jobKeys() const { return m_jobKeys; }

    // The printer events' handlers. Adding a connection and refreshing the
    // cache copy the font list files from the print server; the others
    // do nothing but answer 1.
    virtual BOOL onAddConnection(const char16_t* printerName);
    virtual BOOL onDeleteConnection(const char16_t* printerName);
    // A new printer: its mass-storage fonts set up, the settings (after the
    // device configuration query when job setting 306 is 1) stored with the
    // printer and the driver's forms installed. 1 when the settings loaded,
    // 0 when the printer cannot be opened. Waits for the host setting
    // PRINTER_INIT_WAIT (milliseconds, default 3000) once the printer is
    // closed.
    virtual BOOL onInitialize(const char16_t* printerName);
    virtual BOOL onDelete(const char16_t* printerName);
    virtual BOOL onCacheRefresh(const char16_t* printerName);
    virtual BOOL onCacheDelete(const char16_t* printerName);
    // Any other event: 0.
    virtual BOOL onOtherPrinterEvent(const char16_t* printerName, int event, DWORD flags, LPARAM parameter);
    // The message id for the dmFields bits that failed the check.
    static UINT devQueryMessageId(uint32_t mask);

    // The driver server's handle while a property sheet holds the object.
    void setDriverHandle(uint32_t handle) { m_driverHandle = handle; }
    uint32_t driverHandle() const { return m_driverHandle; }

private:
    // Starts a sheet: the request of the given kind and flags with the host's
    // handle and callback, and the plug-in pages. 1 when pages were given.
    LONG startSheet(PROPSHEETUI_INFO* info, uint32_t sheetKind, uint32_t flags);
    // Ends the sheet's pages, request and write handle.
    void endSheet();
    // The request flags of a document sheet for the caller's mode.
    uint32_t documentSheetFlags(DWORD mode);
    // The request flags of a device sheet for the header's flags. The
    // caller's handle may be one that reads only: the result is stored
    // through a write handle, and a printer that cannot be written even so
    // gets a sheet that changes nothing.
    uint32_t deviceSheetFlags(DWORD headerFlags);

    // The event's DEVMODE copy into the output's pointer: 1, -1 without one.
    int copyDevModeEvent(const DEVMODEW* devmode, ULONG outSize, void* output);
    // The POST events: the copy's settings become the working settings.
    int takeDevModeCopy(ULONG inSize, void* input);
    int startDocEvent(ULONG inSize, void* input);

    uint32_t m_driverHandle = 0;
    GJobKeys m_jobKeys;
    int32_t m_pageCount = 0;
    int m_pageTextMode = ePageText_Off;
    bool m_pageTextGrey = false;
    std::unique_ptr<PageText> m_pageText;
    PROPSHEET_REQUEST* m_sheetRequest = nullptr;
    std::unique_ptr<GPlugInPropertySheets> m_sheets;
};
