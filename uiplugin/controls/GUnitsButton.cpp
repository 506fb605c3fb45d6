/*
 * Shows a caption chosen by the current unit and flips that unit on a command. The feature alone
 * holds the unit, so display and onCommand each read it afresh.
 */
#include "uiplugin/controls/GUnitsButton.h"

#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kMicrometreCaption = 11002;
constexpr UINT kInchCaption = 11003;

}  // namespace

GUnitsButton::GUnitsButton(std::unique_ptr<GMeasurementUnits> units, const Item* items)
    : GDialogControl(units.get(), items), m_units(std::move(units))
{ }

GUnitsButton::~GUnitsButton() = default;

void GUnitsButton::display(int)
{
    RWWString caption;
    const UINT id = m_units->units() == GMeasurementUnits::kMicrometres ? kMicrometreCaption : kInchCaption;
    // When the string can't be loaded the button keeps the caption it has.
    if (GUIResources::loadString(id, caption) > 0)
        SetDlgItemTextW(window(), static_cast<int>(itemId(0)), caption.data());
}

void GUnitsButton::onCommand()
{
    const bool metric = m_units->units() == GMeasurementUnits::kMicrometres;
    // Any unit other than micrometres switches to micrometres, so two clicks lead back.
    m_units->setUnits(metric ? GMeasurementUnits::kInches : GMeasurementUnits::kMicrometres);
}

void GUnitsButton::refreshState() { setState(m_units->state()); }
