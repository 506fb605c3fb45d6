/*
 * Ties a check box, a button and a sub-dialog to one setting. onAttach decides what is visible and
 * may arm an automatic opening of the dialog; after that handleMessage stores each click on the
 * box, keeps the button in step with it and runs the dialog. Whether the option is offered is
 * asked of the feature again at each use.
 */
#include "uiplugin/controls/GCheckWithDialogControl.h"

#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/features/GValueFeature.h"

namespace {

enum : size_t {
    kLabel,
    kBox,
    kButton
};

}  // namespace

// The condition is a second interface of the feature object itself: the cast gives null when the
// feature lacks it, and the pointer is valid as long as m_feature holds the object.
GCheckWithDialogControl::GCheckWithDialogControl(
    std::unique_ptr<GValueFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GDialogControl(feature.get(), items),
      m_feature(std::move(feature)),
      m_condition(dynamic_cast<Condition*>(m_feature.get())),
      m_dialog(std::move(dialog))
{ }

GCheckWithDialogControl::~GCheckWithDialogControl() = default;

bool GCheckWithDialogControl::offered() const { return m_condition && m_condition->condition() == 1; }

void GCheckWithDialogControl::onAttach()
{
    const bool shown = offered();
    if (shown) {
        // A setting that is already on at this point does not arm the automatic opening.
        if (m_feature->value() == 0) m_dialogDue = 1;
    } else {
        showItem(kBox, 0);
    }
    showItem(kButton, shown ? 1 : 0);
    showItem(kLabel, shown ? 1 : 0);
}

void GCheckWithDialogControl::onCommand()
{
    // While the option is not offered, 0 is written whatever the box shows.
    const bool on = offered() && IsDlgButtonChecked(window(), static_cast<int>(itemId(kBox))) == BST_CHECKED;
    (void)m_feature->setValue(on ? 1 : 0);
}

void GCheckWithDialogControl::display(int all)
{
    if (all == 0 && !m_feature->changedInEdit()) return;
    // Available but not offered leaves the items as they are; not available, or without a
    // condition, disables all three.
    if (m_condition && m_condition->available() == 1) {
        if (!offered()) return;
        const bool on = m_feature->value() == 1;
        CheckDlgButton(window(), static_cast<int>(itemId(kBox)), on ? BST_CHECKED : BST_UNCHECKED);
        enableItem(kButton, on ? 1 : 0);
    } else {
        for (size_t index : {kLabel, kBox, kButton})
            enableItem(index, 0);
    }
}

INT_PTR GCheckWithDialogControl::runDialog() { return m_dialog ? m_dialog->run(window(), 1) : -1; }

int GCheckWithDialogControl::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    const uint32_t id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == itemId(kBox)) {
        const bool on = IsDlgButtonChecked(window(), static_cast<int>(itemId(kBox))) == BST_CHECKED;
        onCommand();
        enableItem(kButton, on ? 1 : 0);
        // Cleared before the dialog runs, so one arming opens it once, even if the user cancels.
        if (on && m_dialogDue) {
            m_dialogDue = 0;
            (void)runDialog();
        }
        return 1;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == itemId(kButton)) {
        (void)runDialog();
        return 1;
    }
    onCommand();
    return 0;
}

void GCheckWithDialogControl::refreshState()
{
    if (!offered()) {
        setState(GFeature::eState_Hidden);
        return;
    }
    enableItem(kButton, m_feature->value() == 1 ? 1 : 0);
}
