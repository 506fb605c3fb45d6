/*
 * Couples two check boxes to one feature that may also implement the Dependent interface.
 * display() turns the model into checks and enabling, and handleMessage() turns clicks into stored
 * values, with the follow rule applied in both. m_dependent is a second view of the object that
 * m_feature owns, not an object of its own.
 */
#include "uiplugin/controls/GDependentCheckPair.h"

#include "uiplugin/features/GValueFeature.h"

namespace {

constexpr int16_t kAlwaysUsable = 32;

}  // namespace

GDependentCheckPair::GDependentCheckPair(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_feature(std::move(feature)),
      m_dependent(dynamic_cast<Dependent*>(m_feature.get()))
{ }

GDependentCheckPair::~GDependentCheckPair() = default;

bool GDependentCheckPair::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

void GDependentCheckPair::check(size_t index, bool on)
{
    CheckDlgButton(window(), static_cast<int>(itemId(index)), on ? BST_CHECKED : BST_UNCHECKED);
}

void GDependentCheckPair::display(int all)
{
    if (all == 0 && !m_feature->changedInEdit()) return;
    const bool on = m_feature->value() == 1;
    check(0, on);
    if (!m_dependent || m_dependent->supported() != 1) {
        showItem(1, 0);
        // An unsupported setting is also stored as 0, so displaying can change the model.
        if (m_dependent) (void)m_dependent->setDependentValue(0);
        return;
    }
    const bool dependentOn = m_dependent->dependentValue() == 1;
    if (m_dependent->follows() == 1) {
        enableItem(1, m_dependent->count() >= kAlwaysUsable || on ? 1 : 0);
        check(1, dependentOn);
        // Affects the box only; the stored dependent value stays.
        if (m_dependent->extra()) check(1, dependentOn && on);
    } else {
        check(1, dependentOn);
        enableItem(1, 1);
    }
}

int GDependentCheckPair::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
    const uint32_t id = LOWORD(wParam);
    if (id == itemId(0)) {
        (void)m_feature->setValue(checked(0) ? 1 : 0);
        if (m_dependent) {
            // Turning the main box on also turns the dependent setting on. Turning it off clears a
            // following setting, while an independent one keeps what its box shows.
            const bool follows = m_dependent->follows() == 1;
            (void)m_dependent->setDependentValue(checked(0) || (!follows && checked(1)) ? 1 : 0);
        }
        return 1;
    }
    if (id == itemId(1) && m_dependent) {
        const bool follows = m_dependent->follows() == 1;
        int16_t value = 0;
        // A following setting with the main one off is stored as 0 at a count of 31, but takes the
        // box's state at 32.
        if ((follows && m_feature->value() == 1) || m_dependent->count() >= kAlwaysUsable)
            value = checked(1) ? 1 : 0;
        else if (!follows)
            value = checked(1) ? 1 : 0;
        (void)m_dependent->setDependentValue(value);
        return 1;
    }
    return 0;
}

void GDependentCheckPair::refreshState() { setState(m_feature->state()); }
