/*
 * Shows the fit-to-size switch, its list of target papers and the scaling box, and writes the
 * three back together. The list is filled by an enumeration in the feature, which calls
 * addTargetEntry for an entry and so reaches addEntry on the control. refreshState ties the target
 * items to the switch, on top of what the base class does for the feature's state.
 */
#include "uiplugin/controls/GFitToSizeControl.h"

#include "uiplugin/features/GFitToSizeFeature.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kFitToSizeCaption = 11617;

int addTargetEntry(uint32_t, uint16_t code, const char16_t* name, void* user)
{
    static_cast<GFitToSizeControl*>(user)->addEntry(code, name);
    return 1;
}

}  // namespace

GFitToSizeControl::GFitToSizeControl(
    std::unique_ptr<GFitToSizeFeature> feature, std::unique_ptr<GMeasurementUnits> units, const Item* items)
    : GComboControl(feature.get(), items, 1), m_fitFeature(std::move(feature)), m_units(std::move(units))
{ }

GFitToSizeControl::~GFitToSizeControl() = default;

void GFitToSizeControl::display(int all)
{
    // The unit model counts too, because a change there calls for a new list even when the feature
    // itself is unchanged.
    if (all == 0 && !m_fitFeature->changedInEdit() && !m_units->changedInEdit()) return;
    RWWString caption;
    if (GUIResources::loadString(kFitToSizeCaption, caption) > 0)
        SetDlgItemTextW(window(), static_cast<int>(itemId(0)), caption.data());
    const bool on = m_fitFeature->value() == 1;
    CheckDlgButton(window(), static_cast<int>(itemId(0)), on ? BST_CHECKED : BST_UNCHECKED);
    if (all != 0 || m_units->changedInEdit()) fill();
    CheckDlgButton(
        window(), static_cast<int>(itemId(2)), m_fitFeature->targetSwitch() != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The old selection is dropped before the new paper is looked up by its code, which fill
    // stored as entry data.
    list().select(-1);
    list().selectByData(on ? m_fitFeature->targetSize() : m_fitFeature->currentPaperSize());
}

void GFitToSizeControl::refreshState()
{
    const int16_t state = m_fitFeature->state();
    setState(state);
    // In the other states setState has already settled the items, and following the switch here
    // could enable a target item against it.
    if (state != 0) return;
    const int on = m_fitFeature->value() == 1 ? 1 : 0;
    enableItem(1, on);
    enableItem(2, on);
}

void GFitToSizeControl::onCommand()
{
    const int32_t selected = list().selectedData();
    // While the switch is off the list shows the current paper, so turning it on starts with that
    // paper as the target until another is picked.
    m_fitFeature->setTargetSize(selected == -1 ? m_fitFeature->currentPaperSize() : static_cast<int16_t>(selected));
    m_fitFeature->setValue(checkState(0) == BST_CHECKED ? 1 : 0);
    // A disabled scaling box is not read, so the stored target switch survives while fit to size
    // is off.
    if (IsWindowEnabled(GetDlgItem(window(), static_cast<int>(itemId(2)))))
        m_fitFeature->setTargetSwitch(checkState(2) == BST_CHECKED ? 1 : 0);
}

void GFitToSizeControl::fill()
{
    list().resetContent();
    m_fitFeature->enumerateSizes(addTargetEntry, this);
}

void GFitToSizeControl::addEntry(uint16_t code, const char16_t* name)
{
    list().addStringWithData(RWWString(name ? name : u""), code);
}

UINT GFitToSizeControl::checkState(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index)));
}
