/*
 * Lets the user choose an ink retailer and writes the choice to the persistent store. The list
 * file is an INI file: numbered keys name countries or retailers, and a country's or retailer's
 * name is in turn the section with its details. CanCreate decides beforehand whether to ask at
 * all. FillLists then loads the lists and the stored choice into the controls, which hold the
 * state until StoreChoice reads them back on OK; Cancel stores the defaults instead.
 */
#include "toolbox/app/CRetailerDialog.h"

#include "platform/files/PathMapping.h"
#include "platform/host/CommandLine.h"
#include "platform/ini/Profile.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/HttpDownload.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/TransparentBitmaps.h"

#include <cstring>
#include <filesystem>
#include <utility>

namespace {

constexpr const char* kCountrySection = "Country";
constexpr const char* kRetailerSection = "Retailers";
constexpr const char* kOthersSection = "Others";
constexpr int kMaxListEntries = 1000;
constexpr int kTypedTextSize = 80;

// The fallback comes back when the file, section or key is missing. A value that is too long is
// cut to kStoredTextSize - 1 characters.
std::string retailerValue(
    const std::string& listFile, const std::string& section, const char* key, const std::string& fallback)
{
    char value[kStoredTextSize] = {};
    GetPrivateProfileStringA(section.c_str(), key, fallback.c_str(), value, sizeof value, listFile.c_str());
    return value;
}

// The size counts the terminating null, so 80 keeps at most 79 characters. The returned count
// leaves the null out, and the resize drops the unused tail. A missing control gives an empty
// string.
std::string dialogText(HWND window, int controlId, int size)
{
    std::string text(static_cast<size_t>(size), '\0');
    UINT n = GetDlgItemTextA(window, controlId, text.data(), size);
    text.resize(n);
    return text;
}

bool checked(HWND window, int controlId) { return IsDlgButtonChecked(window, controlId) == BST_CHECKED; }

constexpr COLORREF kSecondLogoKey = 0xC0C0C0;

// The ink-ordering flag of the current printer's status object, when there is one.
void markInkOrdering(bool open)
{
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    if (CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr) status->SetInkOrderingOpen(open);
}

// The format's first "%s" replaced by the name and each "%%" by "%"; any
// other "%" stays as it is (the format comes from a resource).
std::string withName(const std::string& format, const std::string& name)
{
    // With the name "Jet", "100%% %s, %s" becomes "100% Jet, %s": the second "%s" is copied as it
    // stands because named is already set. Skipping the second character of a pair keeps the last
    // "%" of "%%" from opening a new pair.
    std::string text;
    bool named = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '%' || (format[i + 1] == 's' && !named))) {
            named |= format[i + 1] == 's';
            text += format[i + 1] == 's' ? name : "%";
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

RECT rectIn(HWND dialog, HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    // The rectangle is passed as two points, and the null source window stands for the screen
    // coordinates that GetWindowRect returns.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CRetailerDialog::CRetailerDialog(HWND parent, std::string listFile, HMODULE module)
    : CToolboxDialog(module, kTemplate, parent), m_listFile(std::move(listFile))
{ }

CRetailerDialog::~CRetailerDialog()
{
    if (m_logo) DeleteObject(m_logo);
}

INT_PTR CRetailerDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    m_printerName = FirstSupportedRealName();
    SetWindowTextA(window, m_printerName.c_str());
    SetRealName(m_printerName.c_str());
    FillLists();
    markInkOrdering(true);
    return 1;
}

void CRetailerDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlID != kLogo) return;
    // The bitmap is loaded at the first draw and kept for later ones; the destructor deletes it.
    // After a failed load the next draw tries again.
    if (!m_logo) m_logo = LoadBitmapA(m_module, MAKEINTRESOURCEA(static_cast<WORD>(kSecondLogo)));
    if (!m_logo) return;
    ReplaceBitmapColour(m_logo, item->hDC, kSecondLogoKey);
    BITMAP info {};
    GetObjectA(m_logo, sizeof info, &info);
    HDC source = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(source, m_logo);
    BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    // The old bitmap goes back first, because m_logo cannot be deleted while a device context
    // still has it selected.
    SelectObject(source, old);
    DeleteDC(source);
}

// The anchor's left margin is repeated on both sides of the text. With an anchor from 10 to 110 in
// a client area 400 wide, the box runs from 110 + 10 = 120 to 400 - 10 = 390. Without the anchor
// the box is all zeros, and OnPaint then draws nothing.
RECT CRetailerDialog::ThankYouBox() const
{
    HWND anchor = GetDlgItem(m_window, kAnchor);
    if (!anchor) return {};
    RECT a = rectIn(m_window, anchor), client {};
    GetClientRect(m_window, &client);
    return {a.right + a.left, a.top, client.right - a.left, a.bottom};
}

void CRetailerDialog::OnPaint(HWND window, HDC dc)
{
    RECT box = ThankYouBox();
    if (!dc || box.right <= box.left) return;
    std::string text = withName(LoadModuleString(m_module, kThankYouText, 512), m_printerName);
    m_thankYouFit = DrawFittedText(window, dc, text, box, kThankYouPoints, true);
}

std::string CRetailerDialog::itemText(int controlId, int index, bool combo) const
{
    UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
    // A bad index answers with a negative value. The length leaves out the terminating null, hence
    // the extra character below, and may exceed the real text, hence the final strlen.
    LRESULT length = SendDlgItemMessageA(m_window, controlId, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessageA(
        m_window, controlId, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Replaces the list with the section's values under the keys 1, 2, 3 and so on. The first missing
// or empty value ends the list, so the numbering must have no gaps: with keys 1, 2 and 4 only two
// retailers appear.
void CRetailerDialog::fillRetailers(const std::string& section)
{
    SendDlgItemMessageA(m_window, kRetailerList, LB_RESETCONTENT, 0, 0);
    for (int i = 1; i <= kMaxListEntries; ++i) {
        std::string name = retailerValue(m_listFile, section, std::to_string(i).c_str(), "");
        if (name.empty()) break;
        SendDlgItemMessageA(m_window, kRetailerList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendDlgItemMessageA(m_window, kRetailerList, LB_SETCURSEL, 0, 0);
}

// The template may hold either form of the typed fields, so each control is looked up first and an
// absent one is passed over.
void CRetailerDialog::enableChoice(bool fromList)
{
    for (int id : {kCountryList, kRetailerList})
        if (HWND control = GetDlgItem(m_window, id)) EnableWindow(control, fromList);
    for (int id : {kTypedName, kTypedNameField, kTypedNumberField, kTypedAddressField})
        if (HWND control = GetDlgItem(m_window, id)) EnableWindow(control, !fromList);
}

// Also runs after a list download, so it empties the lists before filling them and sets the choice
// again from the store.
void CRetailerDialog::FillLists()
{
    std::string section = kRetailerSection;
    if (GetDlgItem(m_window, kCountryList)) {
        SendDlgItemMessageA(m_window, kCountryList, CB_RESETCONTENT, 0, 0);
        for (int i = 1; i <= kMaxListEntries; ++i) {
            std::string country = retailerValue(m_listFile, kCountrySection, std::to_string(i).c_str(), "");
            if (country.empty()) break;
            SendDlgItemMessageA(m_window, kCountryList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(country.c_str()));
        }
        SendDlgItemMessageA(m_window, kCountryList, CB_SETCURSEL, 0, 0);
        // The first country's name is the section its retailers are read from. Without a country
        // list the section stays "Retailers".
        section = itemText(kCountryList, 0, true);
    }
    fillRetailers(section);

    LONG error = 0;
    PerToolbox store(&error);
    WORD refillo = 0;
    if (!error) store.RetrieveOrStoreWord(kRefilloKey, &refillo);
    bool typed = refillo & kRefilloTyped;
    if (typed) {
        const struct {
            int control;
            const char* key;
        } fields[] = {{kTypedName, "DisplayName"}, {kTypedNameField, "DisplayName"},
            {kTypedNumberField, "DisplayNumber"}, {kTypedAddressField, "DisplayURL"}};
        for (const auto& f : fields) {
            char value[kStoredTextSize] = {};
            store.RetrieveStr(f.key, value, sizeof value);
            if (GetDlgItem(m_window, f.control)) SetDlgItemTextA(m_window, f.control, value);
        }
    }
    // CheckDlgButton sends no click notification, so enableChoice has to be called here to bring
    // the controls in line with the buttons.
    CheckDlgButton(m_window, kTyped, typed ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_window, kFromList, typed ? BST_UNCHECKED : BST_CHECKED);
    enableChoice(!typed);
}

// Reads the choice from the controls, so it must run while the dialog window still exists. If the
// store cannot be opened, nothing is saved.
void CRetailerDialog::StoreChoice()
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    char sku[kShortTextSize] = {};
    GetPrivateProfileStringA(kRetailerSection, kSkuKey, "", sku, sizeof sku, m_listFile.c_str());
    // The language is stored only together with a SKU; a list without one leaves both stored
    // values as they are.
    if (*sku) {
        store.StoreStr(kSkuKey, sku);
        char language[kShortTextSize] = {};
        LoadStringA(m_module, kLanguageString, language, sizeof language);
        store.StoreStr(kLanguageKey, language);
    }
    store.StoreWord(kShowStoreDialogKey,
        static_cast<WORD>(GetPrivateProfileIntA(kRetailerSection, kShowStoreDialogKey, 0, m_listFile.c_str())));
    WORD refillo = 0;
    store.RetrieveOrStoreWord(kRefilloKey, &refillo);
    // The bit is set in the local word only and reaches the store with the write in either branch
    // below.
    if (GetPrivateProfileIntA(kRetailerSection, "AddQuery", 0, m_listFile.c_str()) == 1) refillo |= kRefilloAddQuery;

    if (checked(m_window, kFromList)) {
        store.StoreWord(kRefilloKey, static_cast<WORD>(refillo & ~kRefilloTyped));
        LRESULT selected = SendDlgItemMessageA(m_window, kRetailerList, LB_GETCURSEL, 0, 0);
        std::string retailer =
            selected < 0 ? std::string() : itemText(kRetailerList, static_cast<int>(selected), false);
        // The retailer's name is both the section and the fallback, so a key its section lacks is
        // stored as that name.
        for (const char* key : kRetailerKeys) {
            std::string value = retailerValue(m_listFile, retailer, key, retailer);
            if (std::strcmp(key, "JumpURL") == 0) value = EscapeSpaces(value);
            store.StoreStr(key, value.c_str());
        }
    } else if (checked(m_window, kTyped)) {
        store.StoreWord(kRefilloKey, static_cast<WORD>(refillo | kRefilloTyped));
        if (GetDlgItem(m_window, kTypedName)) {
            std::string name = dialogText(m_window, kTypedName, kTypedTextSize);
            store.StoreStr("DisplayName", name.c_str());
            for (const char* key : {"DisplayNumber", "DisplayURL", "JumpURL"}) {
                std::string value = retailerValue(m_listFile, kOthersSection, key, "");
                // An empty value keeps what the store already holds. The jump address is a prefix:
                // one ending in "q=" and the typed name "Ink" are joined to "q=Ink" before
                // EscapeSpaces sees them.
                if (value.empty()) continue;
                if (std::strcmp(key, "JumpURL") == 0) value = EscapeSpaces(value + name);
                store.StoreStr(key, value.c_str());
            }
        } else if (GetDlgItem(m_window, kTypedNameField)) {
            store.StoreStr("DisplayName", dialogText(m_window, kTypedNameField, kTypedTextSize).c_str());
            store.StoreStr("DisplayNumber", dialogText(m_window, kTypedNumberField, kTypedTextSize).c_str());
            std::string address = EscapeSpaces(dialogText(m_window, kTypedAddressField, kTypedTextSize));
            store.StoreStr("DisplayURL", address.c_str());
            store.StoreStr("JumpURL", address.c_str());
        }
    }
}

void CRetailerDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    // OK and Cancel write to the store first and then break to reach the base class; the other
    // commands return before it.
    switch (commandId) {
    case IDOK:
        StoreChoice();
        break;
    case IDCANCEL:
        StoreDefaults(m_listFile, m_module);
        break;
    case kFromList:
    case kTyped:
        enableChoice(commandId == kFromList);
        return;
    case kUpdateList: {
        // The fixed target lies at the drive's root, which a fresh state root may lack.
        std::error_code ignored;
        if (auto target = kv::platform::hostPathOf(std::string_view(kDownloadTarget)))
            std::filesystem::create_directories(target->parent_path(), ignored);
        DownloadFile(window, m_module, RetailerListAddress(), kDownloadTarget, RetailerListLimit());
        FillLists();
        return;
    }
    case kCountryList:
        if (notification == CBN_SELCHANGE) {
            LRESULT selected = SendDlgItemMessageA(window, kCountryList, CB_GETCURSEL, 0, 0);
            if (selected >= 0) fillRetailers(itemText(kCountryList, static_cast<int>(selected), true));
        }
        return;
    default:
        return;
    }
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}

void CRetailerDialog::OnDestroy(HWND)
{
    // The messages are posted, so the dialog's destruction does not wait for the parent to handle
    // them. With "-ie", WM_CLOSE is queued ahead of the done message.
    markInkOrdering(false);
    const char* commandLine = GetCommandLineA();
    if (commandLine && std::strstr(commandLine, "-ie")) PostMessageA(m_parent, WM_CLOSE, 0, 0);
    PostMessageA(m_parent, kInkOrderingDoneMessage, 0, 0);
}

int CRetailerDialog::CanCreate()
{
    auto list = kv::platform::hostPathOf(std::string_view(m_listFile));
    // The error_code overload does not throw, so a path that cannot be examined counts as a
    // missing file.
    std::error_code ignored;
    if (!list || !std::filesystem::is_regular_file(*list, ignored)) {
        PostMessageA(m_parent, kInkOrderingDoneMessage, 0, 0);
        return 0;
    }
    LONG error = 0;
    PerToolbox store(&error);
    WORD refillo = 0;
    if (!error) store.RetrieveOrStoreWord(kRefilloKey, &refillo);
    // A word of 0 means that no choice is stored, and a store that fails to open looks the same.
    // ShowThankyouDialog then decides, and a list without that key does ask. A word with other
    // bits but not kRefilloAnswered still opens the dialog.
    if (refillo == 0) {
        if (GetPrivateProfileIntA(kRetailerSection, "ShowThankyouDialog", 1, m_listFile.c_str()) != 0) return 1;
        StoreDefaults(m_listFile, m_module);
        PostMessageA(m_parent, kInkOrderingDoneMessage, 0, 0);
        return 0;
    }
    return (refillo & kRefilloAnswered) ? 0 : 1;
}
