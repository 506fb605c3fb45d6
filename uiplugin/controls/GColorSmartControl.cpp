/*
 * Switches a mode between automatic and custom with two radio buttons and opens the custom
 * settings from a button. A click on a radio goes through onCommand into the feature; display
 * turns the stored mode back into a checked radio and an enabled or disabled button.
 */
#include "uiplugin/controls/GColorSmartControl.h"

#include "uiplugin/sheet/GUIResources.h"

GColorSmartControl::GColorSmartControl(
    std::unique_ptr<GColorSmartFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GDialogControl(feature.get(), items), m_feature(std::move(feature)), m_dialog(std::move(dialog))
{ }

GColorSmartControl::~GColorSmartControl() = default;

bool GColorSmartControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

int GColorSmartControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const uint32_t item = LOWORD(wParam);
    // WM_DRAWITEM carries the control id in wParam, so the low word names the item for drawing and
    // for commands alike.
    if (item == itemId(2)) {
        const auto* drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (message == WM_DRAWITEM && drawn && (drawn->itemAction & ODA_DRAWENTIRE))
            GUIResources::drawPicture(
                drawn->hwndItem, kPicture, kPictureMask, GUIResources::kCentredVertically, GUIResources::kThroughMask);
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    if (item == itemId(0) || item == itemId(1)) {
        onCommand();
        return 1;
    }
    // Code 0 is a button click; a dialog left by anything but OK answers 0.
    if (item == itemId(3) && HIWORD(wParam) == 0 && m_dialog) return m_dialog->run(window(), 1) == IDOK ? 1 : 0;
    return 0;
}

void GColorSmartControl::display(int all)
{
    if (!all && !m_feature->changedInEdit()) return;
    const int16_t mode = m_feature->mode();
    // Modes 7 to 10 all show as automatic, though choosing that radio writes 7; a mode such as 6
    // or 1 shows as custom.
    const bool automatic = mode >= 7 && mode <= 10;
    CheckRadioButton(window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)),
        static_cast<int>(itemId(automatic ? 0 : 1)));
    enableItem(3, automatic ? 0 : 1);
}

void GColorSmartControl::onCommand() { m_feature->setMode(checked(0) ? 7 : checked(1) ? 6 : 1); }

void GColorSmartControl::refreshState()
{
    setState(m_feature->state());
    // Set after setState so that the radio on the screen has the last word on the button.
    enableItem(3, checked(1) ? 1 : 0);
}
