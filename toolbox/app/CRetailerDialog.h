#pragma once
#include "toolbox/app/CToolboxDialog.h"
#include "toolbox/app/InkOrdering.h"

#include <cstddef>
#include <string>

// The retailer choice of ink ordering (template 1625): a retailer from the
// list file's country or retailer list, or one the user types. OK stores the
// choice, Cancel the authorised resellers; either way the main window hears
// of it (message 1824) when the dialog goes, and with "-ie" on the command
// line the toolbox ends. While it is open the current printer's status
// object keeps the program from ending on idle.
class CRetailerDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1625;
    static constexpr int kCountryList = 1693;
    static constexpr int kRetailerList = 1634;
    static constexpr int kFromList = 1633;
    static constexpr int kTyped = 1635;
    static constexpr int kTypedName = 1626;
    // The older form of the typed choice: name, number and address apart.
    static constexpr int kTypedNameField = 1694;
    static constexpr int kTypedNumberField = 1695;
    static constexpr int kTypedAddressField = 1652;
    static constexpr int kUpdateList = 1692;
    static constexpr const char* kDownloadTarget = "C:\\kvw12Ink.ini";
    static constexpr int kAnchor = 1637;         // the thank-you text lies right of it
    static constexpr int kLogo = 954;            // draws the second logo
    static constexpr UINT kThankYouText = 1580;  // a format whose "%s" is the printer's real name
    static constexpr UINT kSecondLogo = 2751;
    static constexpr int kThankYouPoints = 20;

    // listFile: the retailer list. The update button fetches a list from the
    // toolbox settings' address (RetailerListAddress) into kDownloadTarget;
    // the download never changes listFile.
    CRetailerDialog(HWND parent, std::string listFile, HMODULE module = nullptr);

    ~CRetailerDialog() override;

    // The title and the thank-you text name the first printer the capability
    // data supports.
    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    void OnPaint(HWND window, HDC dc) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
    void OnDestroy(HWND window) override;
    // Refuses when the list file is missing (message 1824 to the parent), when
    // the list asks for no dialog at first start (the defaults are then stored
    // and 1824 posted), and when the user already answered (bit 0x4).
    int CanCreate() override;

    void FillLists();
    void StoreChoice();
    // The box right of control 1637 the thank-you text fills, and the size
    // it was last drawn at.
    RECT ThankYouBox() const;
    TextFit ThankYouFit() const { return m_thankYouFit; }

private:
    void fillRetailers(const std::string& section);
    void enableChoice(bool fromList);
    std::string itemText(int controlId, int index, bool combo) const;

    std::string m_listFile;
    std::string m_printerName;
    HBITMAP m_logo = nullptr;
    TextFit m_thankYouFit;
};
