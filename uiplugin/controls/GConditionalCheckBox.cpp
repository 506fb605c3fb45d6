/*
 * Shows a setting as a check box that is usable only while a condition, implemented by the same
 * feature object, holds. The condition is asked again at each display.
 */
#include "uiplugin/controls/GConditionalCheckBox.h"

#include "uiplugin/features/GValueFeature.h"

GConditionalCheckBox::GConditionalCheckBox(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_feature(std::move(feature)),
      m_condition(dynamic_cast<Condition*>(m_feature.get()))
{ }

GConditionalCheckBox::~GConditionalCheckBox() = default;

bool GConditionalCheckBox::offered() const { return m_condition && m_condition->isOffered() == 1; }

// The argument is ignored because the condition can change while this setting does not.
void GConditionalCheckBox::display(int)
{
    const int box = static_cast<int>(itemId(0));
    if (offered()) {
        enableItem(0, 1);
        CheckDlgButton(window(), box, m_feature->value() == 1 ? BST_CHECKED : BST_UNCHECKED);
    } else {
        enableItem(0, 0);
        // Only the box is cleared; the stored value is not written here, so it can show again once
        // the condition holds.
        CheckDlgButton(window(), box, BST_UNCHECKED);
    }
}

void GConditionalCheckBox::onCommand()
{
    (void)m_feature->setValue(IsDlgButtonChecked(window(), static_cast<int>(itemId(0))) == BST_CHECKED ? 1 : 0);
}

void GConditionalCheckBox::refreshState() { setState(m_feature->state()); }
