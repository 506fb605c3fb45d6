/*
 * Draws a picture button and runs the About dialog when it is clicked. The control owns the
 * dialog, which also serves the base as its feature. Messages for the item are handled but still
 * answer 0.
 */
#include "uiplugin/controls/GAboutButton.h"

#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kAboutButtonPicture = 11251;
constexpr UINT kAboutButtonMask = 11252;

}  // namespace

GAboutButton::GAboutButton(GSheetModel* model, const Item* items)
    : GAboutButton(std::make_unique<GAboutDialog>(model), items)
{ }

// Taking a finished dialog lets the base receive its address before the member takes ownership.
GAboutButton::GAboutButton(std::unique_ptr<GAboutDialog> dialog, const Item* items)
    : GDialogControl(dialog.get(), items), m_dialog(std::move(dialog))
{ }

GAboutButton::~GAboutButton() = default;

int GAboutButton::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_DRAWITEM and WM_COMMAND both carry the control id in wParam, so one test serves both.
    if (LOWORD(wParam) != itemId(0)) return 0;
    if (message == WM_DRAWITEM) {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Vertically centred, through its mask.
        if (draw && draw->itemAction == ODA_DRAWENTIRE)
            GUIResources::drawPicture(draw->hwndItem, kAboutButtonPicture, kAboutButtonMask,
                GUIResources::kCentredVertically, GUIResources::kThroughMask);
    } else if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        m_dialog->run(window(), GAboutDialog::kTemplate);
    }
    return 0;
}
