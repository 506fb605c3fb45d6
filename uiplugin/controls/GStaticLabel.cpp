/*
 * Picks one of two strings by the colour mode and puts it in the dialog item; nothing is written
 * back to the feature.
 */
#include "uiplugin/controls/GStaticLabel.h"

#include "platform/resources/Resources.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/features/GValueFeature.h"

#include <array>

GStaticLabel::GStaticLabel(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_mode(std::move(feature))
{ }

GStaticLabel::~GStaticLabel() = default;

void GStaticLabel::display(int all)
{
    if (!all && !m_mode->changedInEdit()) return;
    const int16_t mode = m_mode->value();
    const UINT id = mode >= 7 && mode <= 10 ? kAutomaticText : kCustomText;
    // The buffer starts zeroed, so without a resource library or the string the label is set to an
    // empty text rather than to stray characters.
    std::array<char16_t, 129> text {};
    HMODULE library = GUIResources::resourceModule();
    if (library) LoadStringW(library, id, text.data(), static_cast<int>(text.size()));
    SetDlgItemTextW(window(), static_cast<int>(itemId(0)), text.data());
}

void GStaticLabel::refreshState() { setState(m_mode->state()); }
