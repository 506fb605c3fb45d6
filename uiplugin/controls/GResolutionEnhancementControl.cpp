/*
 * Presents a stored number as an on and off pair of radio buttons, with the quality class able to
 * override what is shown. Commands write the number from the first radio alone.
 */
#include "uiplugin/controls/GResolutionEnhancementControl.h"

#include "uiplugin/features/GResolutionEnhancementFeature.h"

namespace {

constexpr int16_t kEnhancementOn = 4;
constexpr int16_t kHighResolutionClass = 1;

}  // namespace

GResolutionEnhancementControl::GResolutionEnhancementControl(
    std::unique_ptr<GResolutionEnhancementFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_enhancement(std::move(feature))
{ }

GResolutionEnhancementControl::~GResolutionEnhancementControl() = default;

void GResolutionEnhancementControl::display(int all)
{
    if (all == 0 && !m_enhancement->changedInEdit()) return;
    // The override changes only the picture: with 4 stored and class 1 the off radio is checked,
    // while the 4 stays stored until a command arrives. That command then writes 0 if the on radio
    // is still clear.
    const bool off = m_enhancement->value() != kEnhancementOn || m_enhancement->qualityClass() == kHighResolutionClass;
    CheckRadioButton(
        window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)), static_cast<int>(itemId(off ? 1 : 0)));
}

void GResolutionEnhancementControl::onCommand()
{
    const bool on = IsDlgButtonChecked(window(), static_cast<int>(itemId(0))) == BST_CHECKED;
    m_enhancement->setValue(on ? kEnhancementOn : 0);
}

void GResolutionEnhancementControl::refreshState() { setState(m_enhancement->state()); }
