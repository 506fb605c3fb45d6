#include "uiplugin/GOption518Control.h"

#include "uiplugin/GValueFeature.h"

GOption518Control::GOption518Control(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

GOption518Control::~GOption518Control() = default;

void GOption518Control::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    const size_t shown = m_valueFeature->value() == 1 ? 0 : 1;
    CheckRadioButton(
        window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)), static_cast<int>(itemId(shown)));
}

void GOption518Control::onCommand()
{
    if (checked(0))
        m_valueFeature->setValue(1);
    else if (checked(1))
        m_valueFeature->setValue(0);
}

void GOption518Control::refreshState() { setState(m_valueFeature->state()); }

bool GOption518Control::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}
