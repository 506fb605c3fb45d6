/*
 * Packs two settings, a method and an intent, into the item data of one list: display builds the
 * number from the pair and onCommand takes it apart again.
 */
#include "uiplugin/controls/GColorMatchingCombo.h"

#include "uiplugin/features/GColorMatchingFeature.h"

namespace {

constexpr UINT kOffString = 11390;
constexpr int16_t kIntents = 4;

}  // namespace

GColorMatchingCombo::GColorMatchingCombo(std::unique_ptr<GColorMatchingFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_matching(std::move(feature))
{ }

GColorMatchingCombo::~GColorMatchingCombo() = default;

void GColorMatchingCombo::display(int all)
{
    if (all == 0 && !m_matching->changedInEdit()) return;
    // Method 1 with intent 2 selects data 3; any method other than 1 selects data 0.
    list().selectByData(m_matching->value() == 1 ? m_matching->intent() + 1 : 0);
}

void GColorMatchingCombo::onCommand()
{
    const int32_t data = list().selectedData();
    if (data < 1 || data > kIntents) {
        m_matching->setValue(0);
        return;
    }
    m_matching->setValue(1);
    m_matching->setIntent(static_cast<int16_t>(data - 1));
}

void GColorMatchingCombo::fill()
{
    list().resetContent();
    // String id and data rise together, up to 11390 + 4 = 11394; a string that fails to load
    // leaves the data of the others unchanged.
    for (int32_t data = 0; data <= kIntents; ++data)
        addDisplayString(kOffString + static_cast<UINT>(data), data);
}
