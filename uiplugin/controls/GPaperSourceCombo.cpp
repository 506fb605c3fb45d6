/*
 * Builds a list whose item data are source codes and passes the chosen code to the feature. Trays
 * come from the feature as parallel arrays of codes and names, and the media entries follow from
 * string resources. display refills before selecting, so the list matches what the feature
 * currently offers.
 */
#include "uiplugin/controls/GPaperSourceCombo.h"

#include "uiplugin/features/GPaperSourceFeature.h"

#include <vector>

namespace {

constexpr int16_t kFirstListedMediaEntry = 11102;
constexpr int16_t kLastListedMediaEntry = 11112;

}  // namespace

GPaperSourceCombo::GPaperSourceCombo(std::unique_ptr<GPaperSourceFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_sourceFeature(std::move(feature))
{ }

GPaperSourceCombo::~GPaperSourceCombo() = default;

void GPaperSourceCombo::fill()
{
    list().resetContent();
    std::vector<int16_t> codes;
    std::vector<RWWString> names;
    m_sourceFeature->listSources(codes, &names);
    // Stops at the shorter array, so a code without a name is not listed.
    for (size_t i = 0; i < codes.size() && i < names.size(); ++i)
        list().addStringWithData(names[i], codes[i]);
    if (!m_sourceFeature->acceptsMediaEntries()) return;
    // The id serves as both string resource and item data, giving 11 entries.
    for (int16_t id = kFirstListedMediaEntry; id <= kLastListedMediaEntry; ++id)
        addDisplayString(static_cast<UINT>(id), id);
}

void GPaperSourceCombo::onSelectionChange()
{
    // Stores the choice before the notice can appear.
    onCommand();
    if (list().selectedData() == GPaperSourceFeature::kNoticeSource) m_sourceFeature->showMediaNotice(window());
}

void GPaperSourceCombo::display(int all)
{
    if (all == 0 && !m_sourceFeature->changedInEdit()) return;
    fill();
    list().selectByData(m_sourceFeature->value());
}

void GPaperSourceCombo::onCommand()
{
    const int32_t selected = list().selectedData();
    m_sourceFeature->setValue(selected == -1 ? GPaperSourceFeature::kMediaEntrySource : static_cast<int16_t>(selected));
}
