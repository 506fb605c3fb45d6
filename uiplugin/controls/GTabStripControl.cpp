/*
 * Keeps the selection of an owner-drawn strip and the value of a feature in step. onAttach
 * replaces the item's window procedure and records the item in a table by handle, because a window
 * procedure is given only the handle and has to find its control. The arrow keys move just the
 * strip's selection; handleMessage compares it with the value on a draw or a click and writes a
 * difference through onCommand. display goes the other way and rebuilds the tabs from the feature.
 */
#include "uiplugin/controls/GTabStripControl.h"

#include "uiplugin/sheet/GUIResources.h"

#include <unordered_map>

namespace {

constexpr size_t kLabelLength = 19;

// Each item's window handle, whole, to its control; only the window thread
// of the sheet touches it.
std::unordered_map<HWND, GTabStripControl*>& windowTable()
{
    // An object of the library itself, released when the library is unloaded.
    static std::unordered_map<HWND, GTabStripControl*> table;
    return table;
}

RWWString label(UINT id)
{
    RWWString text;
    GUIResources::loadString(id, text);
    if (text.length() > kLabelLength) text = RWWString(text.data(), kLabelLength);
    return text;
}

}  // namespace

// The base takes the raw pointer before the unique_ptr is moved from, and m_choices reads
// m_tabFeature, which is declared before it and so is already set. That member order has to stay.
GTabStripControl::GTabStripControl(std::unique_ptr<GTabStripFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_tabFeature(std::move(feature)), m_choices(m_tabFeature->choiceCount())
{ }

GTabStripControl::~GTabStripControl() { forgetItem(); }

void GTabStripControl::forgetItem()
{
    if (!m_item) return;
    auto& table = windowTable();
    const auto found = table.find(m_item);
    // Another control may be registered under this handle by now; its entry has to stay.
    if (found != table.end() && found->second == this) table.erase(found);
    // An item that outlives its control paints as before.
    if (m_savedProcedure && IsWindow(m_item) &&
        GetWindowLongPtrW(m_item, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&GTabStripControl::windowProcedure))
        SetWindowLongPtrW(m_item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_savedProcedure));
    m_item = nullptr;
    m_savedProcedure = nullptr;
}

GTabStripControl* GTabStripControl::forWindow(HWND window)
{
    const auto& table = windowTable();
    const auto found = table.find(window);
    return found == table.end() ? nullptr : found->second;
}

void GTabStripControl::refresh(int all)
{
    if (!all && !m_tabFeature->changedInEdit()) return;
    display(all);
    InvalidateRect(m_item, nullptr, FALSE);
}

int GTabStripControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item) m_strip.onDrawItem(*item, wParam == itemId(0));
    } else if (message == WM_COMMAND && wParam == itemId(0)) {
        m_strip.hitTest();
    } else {
        return 0;
    }
    // With value 0 and selection 1 this writes 1 and returns 1; the next draw finds them equal and
    // returns 0, so a plain redraw reports no change.
    if (m_tabFeature->value() == m_strip.selection()) return 0;
    onCommand();
    return 1;
}

void GTabStripControl::onAttach()
{
    const RWWString first = label(11023);
    m_strip.attach(window(), static_cast<uint16_t>(itemId(0)));
    m_strip.addTab(first);
    onCommand();
    HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)));
    if (!item || item == m_item) return;
    // A page window made anew brings a new item; the old one is gone.
    forgetItem();
    m_item = item;
    windowTable()[item] = this;
    m_savedProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GTabStripControl::windowProcedure)));
}

void GTabStripControl::display(int)
{
    const RWWString none = label(11023), on = label(11024), second = label(11025);
    const RWWString third = m_choices > 2 ? label(11098) : RWWString();
    // Tab 0 stays and is only relabelled. The others go from the end, so three tabs lose index 2
    // and then 1.
    while (m_strip.count() > 1)
        m_strip.removeTab(static_cast<int16_t>(m_strip.count() - 1));
    if (m_tabFeature->isOn()) {
        m_strip.addTab(second);
        if (m_choices == 3) m_strip.addTab(third);
        m_strip.setTabText(0, on);
        // The selection follows the adding of tabs, since a value of 2 names a tab that was
        // removed above.
        m_strip.select(m_tabFeature->value());
    } else {
        m_strip.setTabText(0, none);
        m_tabFeature->reset();
    }
}

void GTabStripControl::onCommand()
{
    if (m_tabFeature->value() != m_strip.selection()) m_tabFeature->setValue(m_strip.selection());
}

void GTabStripControl::refreshState() { setState(m_tabFeature->state()); }

LRESULT GTabStripControl::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GTabStripControl* control = forWindow(window);
    WNDPROC saved = control ? control->m_savedProcedure : nullptr;
    LRESULT result = saved ? CallWindowProcW(saved, window, message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
    // The call above may have ended the control, for instance while the window was being
    // destroyed, so it is looked up again before use.
    if (message == WM_KEYDOWN && (control = forWindow(window)) != nullptr) {
        if (wParam == VK_LEFT) control->m_strip.previous();
        if (wParam == VK_RIGHT) control->m_strip.next();
    }
    // Without this flag the dialog manager would take the arrow keys to move the focus.
    if (message == WM_GETDLGCODE) result |= DLGC_WANTARROWS;
    return result;
}
