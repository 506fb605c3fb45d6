/*
 * Runs four modal notices around a usage report: the notice itself, its disclaimer, a sample
 * report and a message for missing usage data. Each dialog fills its controls once in
 * OnInitDialog, after InitCommon, and leaves whatever it does not handle to CToolboxDialog. The
 * notice opens the disclaimer and the sample with itself as their parent. Three of the dialogs
 * paint owner-drawn pictures through one shared helper. The dialogs share no state; only the
 * choice to hide the notice outlives them, in the PerToolbox store.
 */
#include "toolbox/app/UsageReportDialogs.h"

#include "platform/kvcommon/PerCIS.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/TransparentBitmaps.h"
#include "toolbox/services/CToolboxCap.h"

#include <algorithm>
#include <string>

namespace {

constexpr COLORREF kNoticeKeyColour = 0xC0C0C0;
constexpr int kNoticeText = 1632;
constexpr int kNoticeSentText = 1642;
constexpr int kNoticePrivacyText = 1643;
constexpr UINT kNoticeFirstPart = 1594;  // 1594 and 1595 together, up to 511 characters
constexpr UINT kNoticeSecondPart = 1595;
constexpr UINT kNoticeSent = 1596;
constexpr UINT kNoticePrivacy = 1597;  // up to 1023 characters
constexpr int kNoticeTextSize = 512;
constexpr int kNoticePrivacySize = 1024;
constexpr int kShowDisclaimer = 1630;
constexpr int kShowSampleReport = 1645;
constexpr int kNoticePictures[] = {1638, 1639, 1640, 1641, 1706};
constexpr int kSamplePictures[] = {1648, 1649};
constexpr int kUnavailablePicture = 1647;
constexpr WORD kDisclaimerType = 2830;
constexpr WORD kDisclaimerId = 143;
constexpr int kLinkCursor = 2645;
// A COLORREF holds blue in its high byte and red in its low one, so this is pure blue and the
// highlight below pure red.
constexpr COLORREF kLinkColour = 0xFF0000;
constexpr COLORREF kLinkHighlight = 0x0000FF;
constexpr uint32_t kAddressSize = 256;  // 255 characters
constexpr const char* kHideNoticeKey = "DonotShowWebBusDialog";

// The resources come from the module the window was created with, so the free helper needs no
// access to the dialog object.
HMODULE windowModule(HWND window) { return reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)); }

// Draws the control's own bitmap when it is one of the pictures.
template <size_t N>
bool drawOwnPicture(HWND window, const DRAWITEMSTRUCT* item, const int (&pictures)[N])
{
    // Without an item the answer is false, and the caller passes the null on to the base class.
    if (!item) return false;
    for (int picture : pictures) {
        // A picture's control ID is also its bitmap's resource ID: the control 1639 is painted
        // with the bitmap 1639.
        if (static_cast<int>(item->CtlID) != picture) continue;
        DrawBitmapResource(windowModule(window), picture, item, kNoticeKeyColour);
        // The item counts as handled even when the bitmap is missing, so the base class does not
        // draw it then.
        return true;
    }
    return false;
}

}  // namespace

CUsageNoticeDialog::CUsageNoticeDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CUsageNoticeDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    HMODULE module = windowModule(window);
    std::string notice = LoadModuleString(module, kNoticeFirstPart, kNoticeTextSize) +
        LoadModuleString(module, kNoticeSecondPart, kNoticeTextSize);
    // The limit holds for both parts together: 400 and 200 characters make 600, of which the first
    // 511 are shown.
    notice.resize(std::min<size_t>(notice.size(), kNoticeTextSize - 1));
    SetDlgItemTextA(window, kNoticeText, notice.c_str());
    SetDlgItemTextA(window, kNoticeSentText, LoadModuleString(module, kNoticeSent, kNoticeTextSize).c_str());
    SetDlgItemTextA(window, kNoticePrivacyText, LoadModuleString(module, kNoticePrivacy, kNoticePrivacySize).c_str());
    return 1;
}

void CUsageNoticeDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (!drawOwnPicture(window, item, kNoticePictures)) CToolboxDialog::OnDrawItem(window, item);
}

void CUsageNoticeDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    // The two buttons that open a dialog return here and never reach the base class. OK goes on to
    // it after the choice is stored.
    switch (commandId) {
    case kShowDisclaimer: {
        CDisclaimerDialog disclaimer(window, m_module);
        disclaimer.ShowModal();
        return;
    }
    case kShowSampleReport: {
        CSampleReportDialog sample(window, m_module);
        sample.ShowModal();
        return;
    }
    case IDOK:
        // An unchecked box writes nothing, and a store that reports an error is skipped, so OK
        // goes on in either case.
        if (IsDlgButtonChecked(window, kDontShowAgain) == BST_CHECKED) {
            LONG error = 0;
            PerToolbox store(&error);
            if (!error) store.StoreWord(kHideNoticeKey, 1);
        }
        break;
    default:
        break;
    }
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}

CDisclaimerDialog::CDisclaimerDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CDisclaimerDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    HMODULE services = CToolboxResources::ServicesResources();
    HRSRC found = services ? FindResourceExA(services, MAKEINTRESOURCEA(kDisclaimerType),
                                 MAKEINTRESOURCEA(kDisclaimerId), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL))
                           : nullptr;
    // A missing library or resource leaves bytes null, and the control then keeps the text of its
    // template. The locked memory belongs to the module and is not freed here.
    const auto* bytes = found ? static_cast<const char*>(LockResource(LoadResource(services, found))) : nullptr;
    if (bytes) {
        // The text is the whole resource; it carries no terminator of its own.
        std::string text(bytes, SizeofResource(services, found));
        SetDlgItemTextA(window, kText, text.c_str());
    }
    return 1;
}

CSampleReportDialog::CSampleReportDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CSampleReportDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    std::string address = CapabilityString(FirstSupportedRealName(), eCapItem_SampleReportUrl, kAddressSize);
    char text[kAddressSize] = {};
    // The link keeps the caption that the template gives its control, up to 255 characters; only
    // the address comes from the capability data.
    GetDlgItemTextA(window, kSampleLink, text, sizeof text);
    MakeHyperlink(window, kSampleLink, kLinkCursor, text, TRUE, kLinkColour, kLinkHighlight, address.c_str());
    return 1;
}

void CSampleReportDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (!drawOwnPicture(window, item, kSamplePictures)) CToolboxDialog::OnDrawItem(window, item);
}

CUsageUnavailableDialog::CUsageUnavailableDialog(HWND parent, HMODULE module)
    : CToolboxDialog(module, kTemplate, parent)
{ }

INT_PTR CUsageUnavailableDialog::OnInitDialog(HWND window, WPARAM, LPARAM) { return InitCommon(window); }

void CUsageUnavailableDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    // The helper takes its pictures as an array reference, so a single ID needs an array of one.
    const int pictures[] = {kUnavailablePicture};
    if (!drawOwnPicture(window, item, pictures)) CToolboxDialog::OnDrawItem(window, item);
}
