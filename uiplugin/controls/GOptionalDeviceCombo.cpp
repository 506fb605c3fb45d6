/*
 * Offers the feature's devices in a list and stores the chosen name; each list item carries its
 * index into m_entries, which links display and onCommand to what fill last read.
 */
#include "uiplugin/controls/GOptionalDeviceCombo.h"

GOptionalDeviceCombo::GOptionalDeviceCombo(std::unique_ptr<GOptionalDeviceFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_deviceFeature(std::move(feature))
{ }

GOptionalDeviceCombo::~GOptionalDeviceCombo() = default;

void GOptionalDeviceCombo::fill()
{
    list().resetContent();
    m_entries = m_deviceFeature->devices();
    for (size_t i = 0; i < m_entries.size(); ++i)
        list().addStringWithData(m_entries[i].shown, static_cast<int32_t>(i));
}

void GOptionalDeviceCombo::display(int all)
{
    if (all == 0 && !m_deviceFeature->changedInEdit()) return;
    const RWCString stored = m_deviceFeature->name();
    // A stored name absent from m_entries leaves the list's selection as it was.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name != stored) continue;
        list().selectByData(static_cast<int32_t>(i));
        return;
    }
}

void GOptionalDeviceCombo::onCommand()
{
    const int32_t selected = list().selectedData();
    // A negative result means no selection; the upper bound guards the vector access.
    if (selected < 0 || static_cast<size_t>(selected) >= m_entries.size()) return;
    m_deviceFeature->setName(m_entries[static_cast<size_t>(selected)].name);
}
