/*
 * Adds one step to the inherited sub-dialog button: after a confirmed run the feature may store
 * its custom preset.
 */
#include "uiplugin/controls/GPresetDialogButton.h"

#include "uiplugin/features/GQualityPresetFeature.h"

// The base has taken ownership by the time m_preset is set, so the pointer comes from the base and
// not from the emptied parameter.
GPresetDialogButton::GPresetDialogButton(
    std::unique_ptr<GQualityPresetFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GSubDialogButton(std::move(feature), std::move(dialog), items),
      m_preset(static_cast<GQualityPresetFeature*>(GDialogControl::feature()))
{ }

int GPresetDialogButton::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base runs first, so the preset is read as it stands after the message.
    const int confirmed = GSubDialogButton::handleMessage(message, wParam, lParam);
    if (confirmed == 1 && m_preset->currentPreset() == 2) m_preset->storeCustomPreset();
    return confirmed;
}

void GPresetDialogButton::refreshState() { setState(GFeature::eState_Enabled); }
