/*
 * Runs a small picture button that explains a conflict when clicked. handleMessage draws it, sets
 * the pointer or opens the message box, while the feature supplies the visibility and the message.
 * onAttach must come before the first cursor message, because it fetches the cursor that
 * handleMessage sets.
 */
#include "uiplugin/controls/GConflictIndicator.h"

#include "platform/resources/Resources.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kCaptionString = 11901;
// Pictures, each followed by its pressed form.
constexpr UINT kRuleConflictPicture = 11280;
constexpr UINT kReadOnlyPicture = 11282;
constexpr UINT kFocusState = 0x10;

}  // namespace

GConflictIndicator::GConflictIndicator(std::unique_ptr<GConflictFeature> feature, const Item* items, int style)
    : GDialogControl(feature.get(), items), m_conflict(std::move(feature)), m_style(style)
{ }

GConflictIndicator::~GConflictIndicator() = default;

void GConflictIndicator::onAttach()
{
    m_cursor = GUIResources::handCursor();
    // Windows puts a class cursor back as the mouse moves, which would undo the hand cursor. The
    // setting belongs to the window class, so it reaches other windows of that class in the
    // process too.
    if (HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)))) SetClassLongPtrW(item, GCL_HCURSOR, 0);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

int GConflictIndicator::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlID == itemId(0)) draw(*item);
        break;
    }
    case WM_COMMAND:
        SetCursor(m_cursor);
        if (LOWORD(wParam) == itemId(0) && HIWORD(wParam) == 0) showMessage();
        break;
    case WM_SETCURSOR:
        SetCursor(m_cursor);
        break;
    default:
        break;
    }
    return 0;
}

void GConflictIndicator::refreshState() { setState(m_conflict->state()); }

void GConflictIndicator::draw(const DRAWITEMSTRUCT& item)
{
    // The pressed form is the next id: style 1 pressed gives 11282 + 1 = 11283, another style at
    // rest 11280.
    const UINT picture =
        (m_style == 1 ? kReadOnlyPicture : kRuleConflictPicture) + ((item.itemState & ODS_SELECTED) ? 1 : 0);
    GUIResources::drawPicture(item.hwndItem, picture, 0, GUIResources::kCentred, GUIResources::kOnButtonFace);
    // The frame is drawn after the picture so that it is not painted over.
    if (item.itemState & kFocusState) {
        RECT frame = item.rcItem;
        DrawFocusRect(item.hDC, &frame);
    }
}

void GConflictIndicator::showMessage()
{
    // A negative id converted to UINT would become a huge string number, so anything not above 0
    // is passed as 0.
    const int16_t message = m_conflict->messageId();
    GUIResources::messageBox(
        window(), message > 0 ? static_cast<UINT>(message) : 0u, kCaptionString, MB_OK | MB_ICONINFORMATION);
}
