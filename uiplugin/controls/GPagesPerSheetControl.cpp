/*
 * Edits the page count together with the border flag and page order that depend on it. Messages
 * from the field, the spin and the two layout items lead to onCommand, which reads the dialog,
 * snaps the count and writes the feature; step builds on it to move through the allowed counts.
 * display goes the other way, from feature to dialog. The list must be bound in onAttach before
 * fillOrders, display or onCommand use it.
 */
#include "uiplugin/controls/GPagesPerSheetControl.h"

#include "platform/ui/Prsht.h"
#include "uiplugin/features/GPagesPerSheetFeature.h"
#include "uiplugin/sheet/GTypedNumber.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/GValueList.h"

#include <array>

namespace {

// Must stay in ascending order, as step takes the first larger count going forward and the first
// smaller one going backward. snap repeats these values in its own branches, so the two change
// together.
constexpr std::array<int16_t, 6> kPageCounts = {1, 2, 4, 6, 9, 16};
constexpr int16_t kFewestPages = 1;
constexpr int16_t kMostPages = 16;

}  // namespace

GPagesPerSheetControl::GPagesPerSheetControl(std::unique_ptr<GPagesPerSheetFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_pages(std::move(feature))
{ }

GPagesPerSheetControl::~GPagesPerSheetControl() = default;

int GPagesPerSheetControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return 0;
        // A nonzero answer to UDN_DELTAPOS stops the spin from moving by itself; step chooses the
        // count instead.
        if (header->code == UDN_DELTAPOS && header->idFrom == itemId(1)) {
            step(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1);
            return 1;
        }
        // Leaving the page stores what is in the field, even if the field never lost the focus.
        if (header->code == PSN_KILLACTIVE && header->idFrom != itemId(1)) {
            onCommand();
            return 1;
        }
        return 0;
    }
    case WM_COMMAND: {
        const uint32_t item = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        if (item == itemId(0) && code == EN_KILLFOCUS) {
            onCommand();
            // Replaces the typed number with the snapped one, so 7 turns into 6 on leaving the
            // field.
            display(1);
            return 1;
        }
        // Code 0 is BN_CLICKED from the box and 1 is CBN_SELCHANGE from the list.
        if ((item == itemId(3) || item == itemId(5)) && (code == 0 || code == 1)) {
            onCommand();
            return 1;
        }
        return 0;
    }
    case WM_VSCROLL:
        // Puts the caret at the start of the field with nothing selected.
        SendDlgItemMessageA(window(), static_cast<int>(itemId(0)), EM_SETSEL, 0, 0);
        return 1;
    default:
        return 0;
    }
}

void GPagesPerSheetControl::onAttach()
{
    const int spin = static_cast<int>(itemId(1));
    // The low word is the upper limit and the high word the lower one.
    SendDlgItemMessageA(window(), spin, UDM_SETRANGE, 0, MAKELPARAM(kMostPages, kFewestPages));
    SendDlgItemMessageA(window(), spin, UDM_SETPOS, 0, MAKELPARAM(kFewestPages, 0));
    m_orders.bind(window(), static_cast<uint16_t>(itemId(5)));
    fillOrders();
}

void GPagesPerSheetControl::fillOrders()
{
    m_orders.resetContent();
    GValueList orders;
    m_pages->choices(orders);
    for (int16_t order : orders) {
        RWWString text;
        // An order whose text can't be loaded is left out of the list.
        if (GUIResources::loadString(GPagesPerSheetFeature::choiceText(order), text) > 0)
            m_orders.addStringWithData(text, order);
    }
}

// The wide parameter matters for large input: 65540 gives 16 here, but cut to 16 bits it would
// arrive as 4.
int16_t GPagesPerSheetControl::snap(int64_t count)
{
    if (count <= 1) return 1;
    if (count >= 13) return 16;
    if (count >= 8) return 9;
    if (count >= 5) return 6;
    if (count >= 3) return 4;
    return 2;
}

void GPagesPerSheetControl::step(int direction)
{
    // Stores the typed number first, so stepping starts from it: 5 typed and one step up snaps to
    // 6 and then gives 9.
    onCommand();
    const int16_t count = m_pages->value();
    int16_t next = 0;
    if (direction > 0) {
        // Stays in place when no count is larger, which makes the wrap from 16 to 1; the other
        // branch wraps from 1 to 16 likewise.
        next = kPageCounts.front();
        for (int16_t allowed : kPageCounts)
            if (allowed > count) {
                next = allowed;
                break;
            }
    } else {
        next = kPageCounts.back();
        for (auto it = kPageCounts.rbegin(); it != kPageCounts.rend(); ++it)
            if (*it < count) {
                next = *it;
                break;
            }
    }
    m_pages->setValue(next);
}

void GPagesPerSheetControl::onCommand()
{
    const std::optional<int64_t> typed = GTypedNumber::read(window(), itemId(0));
    // Text that is not a number leaves the feature unchanged.
    if (!typed) return;
    const int16_t count = snap(*typed);
    m_pages->setValue(count);
    // With one page the stored border flag and order are kept, not overwritten from the disabled
    // items.
    if (count <= 1) return;
    m_pages->setLayoutFlag(IsDlgButtonChecked(window(), static_cast<int>(itemId(3))) == BST_CHECKED ? 1 : 0);
    const int32_t order = m_orders.selectedData();
    m_pages->setOption268(order == -1 ? 0 : static_cast<int16_t>(order));
}

void GPagesPerSheetControl::display(int all)
{
    if (all == 0 && !m_pages->changedInEdit()) return;
    const int16_t count = m_pages->value();
    GTypedNumber::show(window(), itemId(0), count);
    const int box = static_cast<int>(itemId(3));
    if (count <= 1) {
        CheckDlgButton(window(), box, BST_UNCHECKED);
        enableLayoutItems(false);
    } else {
        CheckDlgButton(window(), box, m_pages->layoutFlag() ? BST_CHECKED : BST_UNCHECKED);
        enableLayoutItems(true);
    }
    m_orders.selectByData(m_pages->option268());
}

void GPagesPerSheetControl::refreshState()
{
    const int16_t state = m_pages->state();
    setState(state);
    // Comes after setState, so that with state 0 the page count has the last word on the layout
    // items.
    if (state == 0) enableLayoutItems(m_pages->value() > 1);
}

void GPagesPerSheetControl::enableLayoutItems(bool on)
{
    for (size_t index : {size_t {3}, size_t {5}, size_t {4}})
        enableItem(index, on ? 1 : 0);
}
