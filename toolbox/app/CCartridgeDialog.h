#pragma once
#include "toolbox/app/CToolboxDialog.h"
#include "toolbox/app/StatusRecords.h"

class CPrinterStatus;

// The current printer's four cartridges: each one's picture, product number
// and expiry date beside the live ink levels of the status display. From it
// the user orders supplies and sends the printer one command. Without a
// current printer it opens empty.
class CCartridgeDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 185;
    static constexpr uint32_t kHelpMap = 1691;
    static constexpr int kPrinterCommand = 987;
    static constexpr int kFirstPicture = 1000;  // 1000, 1004, 1008, 1012
    static constexpr int kFirstLabel = 1001;    // product numbers, every fourth id
    static constexpr int kFirstDate = 1002;     // expiry dates, every fourth id
    static constexpr int kFirstLevel = 975;     // ink levels 975 to 978

    explicit CCartridgeDialog(HWND parent = nullptr, HMODULE module = nullptr);
    // Deletes the cartridge pictures.
    ~CCartridgeDialog() override;

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;

    // The bitmap of the services library that pictures the cartridge of a
    // picture kind.
    static int PictureFor(uint8_t source, int cartridge);

private:
    // The status page's current printer; null without one.
    static CPrinterStatus* Printer();

    HBITMAP m_cartridges[4] = {};
    status_records::SupplyInfo m_supplies {};
};
