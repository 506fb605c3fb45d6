/*
 * Lists paper sizes by code and shows the chosen one's dimensions beside the list. fill has the
 * feature enumerate its sizes, and each comes back through addPaperEntry to addEntry, which stores
 * the code as item data. display and onCommand then work with codes alone. Two features feed the
 * control: the paper selection, and the units whose changes force a refill.
 */
#include "uiplugin/controls/GPaperSizeCombo.h"

#include "platform/resources/Resources.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr int16_t kDefaultPaperCode = 1;

int addPaperEntry(uint32_t, uint16_t code, const char16_t* name, void* user)
{
    static_cast<GPaperSizeCombo*>(user)->addEntry(code, name);
    return 1;
}

}  // namespace

GPaperSizeCombo::GPaperSizeCombo(
    std::unique_ptr<GPaperSizeFeature> feature, std::unique_ptr<GMeasurementUnits> units, const Item* items)
    : GComboControl(feature.get(), items, 0), m_paperFeature(std::move(feature)), m_units(std::move(units))
{ }

GPaperSizeCombo::~GPaperSizeCombo() = default;

int GPaperSizeCombo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Bit 0 of the flags bypasses both the unit click and the combo's own handling.
    if (m_paperFeature->accessFlags() & 1) return GDialogControl::handleMessage(message, wParam, lParam);
    switch (message) {
    case WM_MOUSEMOVE:
        SetCursor(m_cursor);
        return 0;
    case WM_LBUTTONDOWN:
        m_paperFeature->toggleUnit();
        SetCursor(m_cursor);
        return 1;
    default:
        return GComboControl::handleMessage(message, wParam, lParam);
    }
}

void GPaperSizeCombo::onAttach()
{
    GComboControl::onAttach();
    m_cursor = GUIResources::handCursor();
    // A class cursor would be restored on each mouse move and undo the hand. The call changes the
    // window class, so other controls of that class in the process lose their cursor too.
    if (HWND text = GetDlgItem(window(), static_cast<int>(itemId(1)))) SetClassLongPtrW(text, GCL_HCURSOR, 0);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void GPaperSizeCombo::display(int all)
{
    if (all == 0 && !m_paperFeature->changedInEdit() && !m_units->changedInEdit()) return;
    // Must precede the selection below, as refilling empties the list.
    if (all != 0 || m_units->changedInEdit()) fill();
    list().selectByData(m_paperFeature->value());
    RWWString text;
    m_paperFeature->sizeText(text, 0);
    SetDlgItemTextW(window(), static_cast<int>(itemId(1)), text.data());
}

void GPaperSizeCombo::onCommand()
{
    const int32_t selected = list().selectedData();
    // A paper the user refuses in the warning leaves the settings as they
    // were; the list goes back to the paper they hold.
    if (m_paperFeature->setValue(selected == -1 ? kDefaultPaperCode : static_cast<int16_t>(selected)) == 0)
        list().selectByData(m_paperFeature->value());
}

void GPaperSizeCombo::fill()
{
    list().resetContent();
    m_paperFeature->enumerateSizes(addPaperEntry, this);
}

void GPaperSizeCombo::addEntry(uint16_t code, const char16_t* name)
{
    // A null name still yields an entry, with empty text, so its code can be selected.
    list().addStringWithData(RWWString(name ? name : u""), code);
}
