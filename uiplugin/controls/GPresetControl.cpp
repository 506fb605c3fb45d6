/*
 * Turns a stored preset number into one of three radio buttons and turns the checked radio back
 * into a number, both through the feature the control owns. The display path also refreshes the
 * second radio's caption from a string resource. The refresh path sets the common state first and
 * then the third radio's own.
 */
#include "uiplugin/controls/GPresetControl.h"

#include "uiplugin/features/GQualityPresetFeature.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr size_t kLongestPresetCaption = 127;

}  // namespace

// The base class is built before m_preset, so it takes the raw pointer while the parameter still
// holds the feature.
GPresetControl::GPresetControl(std::unique_ptr<GQualityPresetFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_preset(std::move(feature))
{ }

GPresetControl::~GPresetControl() = default;

void GPresetControl::display(int all)
{
    if (all != 0 || m_preset->wasChanged()) {
        const int16_t current = m_preset->currentPreset();
        // Any number but 0 and 1 falls to the third radio: a stored 5 or -1 checks item 2.
        const size_t checked = current == 0 || current == 1 ? static_cast<size_t>(current) : 2;
        for (size_t index = 0; index < 3; ++index)
            CheckDlgButton(window(), static_cast<int>(itemId(index)), index == checked ? BST_CHECKED : BST_UNCHECKED);
    }
    // A missing string keeps the template's caption.
    RWWString caption;
    if (GUIResources::loadString(static_cast<UINT>(static_cast<uint16_t>(m_preset->presetCaption())), caption) == 0)
        return;
    // A caption of 130 characters keeps its first 127.
    if (caption.length() > kLongestPresetCaption) caption = RWWString(caption.str().substr(0, kLongestPresetCaption));
    GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(1)), caption);
}

void GPresetControl::onCommand()
{
    int16_t preset = 2;
    if (IsDlgButtonChecked(window(), static_cast<int>(itemId(0))) == BST_CHECKED)
        preset = 0;
    else if (IsDlgButtonChecked(window(), static_cast<int>(itemId(1))) == BST_CHECKED)
        preset = 1;
    m_preset->setPreset(preset);
}

void GPresetControl::refreshState()
{
    setState(m_preset->state());
    // Only a lock value of exactly 1 disables the third radio.
    enableItem(2, m_preset->customLocked() == 1 ? 0 : 1);
}
