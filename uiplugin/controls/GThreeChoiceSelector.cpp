/*
 * Lets the arrow keys step a feature through three values on one dialog item. onAttach puts
 * windowProcedure in front of the item's own procedure and enters the item in a table by handle,
 * which is how the static procedure finds its selector. A key press goes to step, which writes the
 * feature and calls display; display reads the value back into m_choice, the starting point of the
 * next step.
 */
#include "uiplugin/controls/GThreeChoiceSelector.h"

#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/features/GValueFeature.h"

#include <unordered_map>

namespace {

constexpr UINT kFirstName = 11395;
constexpr int16_t kChoices = 3;

// Each taken item to its selector; only the sheet's window thread touches it.
std::unordered_map<HWND, GThreeChoiceSelector*>& selectors()
{
    static std::unordered_map<HWND, GThreeChoiceSelector*> table;
    return table;
}

GThreeChoiceSelector* selectorFor(HWND window)
{
    const auto& table = selectors();
    const auto found = table.find(window);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

GThreeChoiceSelector::GThreeChoiceSelector(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

GThreeChoiceSelector::~GThreeChoiceSelector() { forgetItem(); }

void GThreeChoiceSelector::forgetItem()
{
    if (!m_item) return;
    auto& table = selectors();
    const auto found = table.find(m_item);
    // The entry is removed only while it is this selector's, as the handle may have been
    // registered again for another one.
    if (found != table.end() && found->second == this) table.erase(found);
    // The old procedure goes back only while ours is the one installed; otherwise a procedure put
    // on top later would be cut out.
    if (m_savedProcedure && IsWindow(m_item) &&
        GetWindowLongPtrW(m_item, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&GThreeChoiceSelector::windowProcedure))
        SetWindowLongPtrW(m_item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_savedProcedure));
    m_item = nullptr;
    m_savedProcedure = nullptr;
}

void GThreeChoiceSelector::onAttach()
{
    HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)));
    if (!item || item == m_item) return;
    // A new page window brings a new item, so the previous one is released before its handle and
    // saved procedure are overwritten.
    forgetItem();
    m_item = item;
    selectors()[item] = this;
    m_savedProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GThreeChoiceSelector::windowProcedure)));
}

void GThreeChoiceSelector::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    const int16_t value = m_valueFeature->value();
    m_choice = value >= 0 && value < kChoices ? value : 0;
    RWWString name;
    // Choice 1 loads string 11396; an out-of-range value such as 5 has become 0 and loads 11395.
    GUIResources::loadString(kFirstName + static_cast<UINT>(m_choice), name);
    if (m_item) SetWindowTextW(m_item, name.data());
}

void GThreeChoiceSelector::refreshState() { setState(m_valueFeature->state()); }

void GThreeChoiceSelector::step(int direction)
{
    const int next = m_choice + direction;
    // From choice 2 a step right gives 3 and returns before a sheet change is begun.
    if (next < 0 || next >= kChoices) return;
    GSheetModel& sheet = *m_valueFeature->model();
    sheet.beginChange(window());
    m_valueFeature->setValue(static_cast<int16_t>(next));
    // The forced display updates m_choice from the feature, whatever changedInEdit would answer.
    display(1);
    sheet.endChange();
}

LRESULT GThreeChoiceSelector::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GThreeChoiceSelector* selector = selectorFor(window);
    WNDPROC saved = selector ? selector->m_savedProcedure : nullptr;
    LRESULT result = saved ? CallWindowProcW(saved, window, message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
    // The item's own procedure may have led to the selector's end, so the pointer from before the
    // call is not used again.
    if (message == WM_KEYDOWN && (selector = selectorFor(window)) != nullptr) {
        if (wParam == VK_LEFT) selector->step(-1);
        if (wParam == VK_RIGHT) selector->step(1);
    }
    if (message == WM_GETDLGCODE) result |= DLGC_WANTARROWS;
    return result;
}
