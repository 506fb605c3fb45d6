#pragma once
#include "toolbox/app/CToolboxDialog.h"

#include <cstddef>
#include <string>

// The retailer choice of ink ordering (template 1625): a retailer from the
// list file's country or retailer list, or one the user types. OK stores the
// choice, Cancel the authorised resellers; either way the main window hears
// of it (message 1824) when the dialog goes, and with "-ie" on the command
// line the toolbox ends.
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

    // listFile: the retailer list; updateAddress: where the update button
    // fetches a list from (the download never changes listFile).
    CRetailerDialog(
        HWND parent, std::string listFile, std::string updateAddress, size_t updateLimit, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
    void OnDestroy(HWND window) override;
    // Refuses when the list file is missing (message 1824 to the parent), when
    // the list asks for no dialog at first start (the defaults are then stored
    // and 1824 posted), and when the user already answered (bit 0x4).
    int CanCreate() override;

    void FillLists();
    void StoreChoice();

private:
    void fillRetailers(const std::string& section);
    void enableChoice(bool fromList);
    std::string itemText(int controlId, int index, bool combo) const;

    std::string m_listFile;
    std::string m_updateAddress;
    size_t m_updateLimit;
};
