/*
 * Shows the modal about box with the version, the printer model and the installed components.
 * run() collects the component names before it opens the dialog, because the initialization
 * message that uses them arrives while run() is still waiting. The object reaches the static
 * dialog procedure through that message's parameter. The version lines come from string resources
 * and need no object, while the model lines are read from the document settings.
 */
#include "uiplugin/pages/GAboutDialog.h"

#include "driverui/GDisplayStringLoader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/resources/Resources.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <string>

namespace {

constexpr UINT kProductString = 11015;
constexpr UINT kVersionString = 11016;
constexpr UINT kVersionEndString = 11017;
constexpr UINT kBuildString = 11018;
constexpr UINT kSecondString = 11019;
constexpr int kVersionLine = 11521;
constexpr int kComponentList = 11522;
constexpr int kModelLine = 11523;
constexpr int kModelSecondLine = 11524;
constexpr int kSecondLine = 11526;
constexpr int kAboutPicture = 11527;
constexpr UINT kAboutPictureBitmap = 11255;
constexpr UINT kAboutPictureMask = 11256;

// The class ID passed to the search is what permits the cast; a key without such an attribute
// gives an empty text.
RWWString textOfKey(GSettingsAccess settings, int32_t key)
{
    const auto* attribute =
        static_cast<const GDisplayStringAttribute*>(settings.findAttribute(key, ClassID::GDisplayStringAttribute));
    if (!attribute) return RWWString();
    return GDisplayStringLoader(GUIResources::resourceModule(), nullptr).textOf(&attribute->displayString());
}

void centreOverParent(HWND window)
{
    HWND parent = GetParent(window);
    if (!parent) return;
    RECT own {}, outer {};
    GetWindowRect(window, &own);
    GetWindowRect(parent, &outer);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // A parent from 100 to 900 and a width of 400 give a left edge of 100 + (800 - 400) / 2 = 300;
    // the size stays as it was.
    MoveWindow(window, outer.left + (outer.right - outer.left - width) / 2,
        outer.top + (outer.bottom - outer.top - height) / 2, width, height, FALSE);
}

}  // namespace

INT_PTR GAboutDialog::run(HWND owner, uint16_t templateId)
{
    gatherComponents();
    // The call blocks until the dialog ends, so this stays valid as the parameter. Once the dialog
    // has run, the result is the button passed to EndDialog.
    return DialogBoxParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(templateId), owner,
        &GAboutDialog::dialogProc, reinterpret_cast<LPARAM>(this));
}

void GAboutDialog::gatherComponents()
{
    const GAttributeComposite* list = model()->configurationAccess().findComposite(eAttr_InstalledComponents);
    if (!list) return;
    GDisplayStringLoader loader(GUIResources::resourceModule(), nullptr);
    for (uint32_t i = 0; i < list->entries(); ++i) {
        const GAttribute* child = list->childAt(i);
        // The check must come before the cast below, which is right only for this class.
        if (child->isA() != ClassID::GDisplayStringAttribute) continue;
        m_components.push_back(loader.textOf(&static_cast<const GDisplayStringAttribute*>(child)->displayString()));
    }
}

// A build of "12_3" becomes "- Bld. 12 3"; one that starts with a hyphen gives an empty part,
// which fillVersionLines() takes as no build.
RWWString GAboutDialog::buildPart(const RWWString& build)
{
    std::u16string text = build.str();
    if (!text.empty() && text.front() == u'-') return RWWString();
    for (char16_t& c : text)
        if (c == u'_') c = u' ';
    const std::u16string part = u"- Bld. " + text;
    return RWWString(part.c_str(), part.size());
}

void GAboutDialog::fillVersionLines(HWND window)
{
    RWWString product, version, versionEnd, build, second;
    GUIResources::loadString(kProductString, product);
    GUIResources::loadString(kVersionString, version);
    GUIResources::loadString(kVersionEndString, versionEnd);
    GUIResources::loadString(kBuildString, build);
    GUIResources::loadString(kSecondString, second);
    const RWWString part = buildPart(build);
    // Without a build part the ending text is left out too, and the line ends with the space added
    // here.
    std::u16string line = product.str() + version.str() + u" ";
    if (!part.str().empty()) line += part.str() + versionEnd.str();
    GUIResources::setItemTextIfChanged(window, kVersionLine, RWWString(line.c_str(), line.size()));
    if (!second.str().empty()) GUIResources::setItemTextIfChanged(window, kSecondLine, second);
}

INT_PTR GAboutDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* dialog = reinterpret_cast<GAboutDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, static_cast<LONG_PTR>(lParam));
        centreOverParent(window);
        fillVersionLines(window);
        if (dialog) {
            GSettingsAccess settings = dialog->model()->documentSettings();
            const std::u16string model =
                textOfKey(settings, eAttr_ProductFamilyText).str() + textOfKey(settings, eAttr_ProductModelText).str();
            GUIResources::setItemTextIfChanged(window, kModelLine, RWWString(model.c_str(), model.size()));
            GUIResources::setItemTextIfChanged(
                window, kModelSecondLine, textOfKey(settings, eAttr_ProductDescriptionText));
            HWND list = GetDlgItem(window, kComponentList);
            // The queue is emptied even without a list box, so a later run() does not show these
            // names twice. A text is removed only after the message that points to it has
            // returned.
            while (!dialog->m_components.empty()) {
                if (list)
                    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialog->m_components.front().data()));
                dialog->m_components.pop_front();
            }
        } else {
            EnableWindow(GetDlgItem(window, kComponentList), FALSE);
        }
        // Nonzero lets Windows set the focus to the default control.
        return 1;
    }
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        HWND picture = GetDlgItem(window, kAboutPicture);
        // Changes of focus or selection alone draw nothing.
        if (picture && draw && draw->itemAction == ODA_DRAWENTIRE && draw->CtlID == kAboutPicture)
            GUIResources::drawPicture(
                picture, kAboutPictureBitmap, kAboutPictureMask, GUIResources::kCentred, GUIResources::kThroughMask);
        return 0;
    }
    case WM_COMMAND:
        // IDCANCEL also comes from the Escape key and the close box.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, LOWORD(wParam));
            return 1;
        }
        return 0;
    case WM_DESTROY:
        SetWindowLongPtrW(window, DWLP_USER, 0);
        return 0;
    default:
        return 0;
    }
}
