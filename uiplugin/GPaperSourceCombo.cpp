/*
 * Lists paper sources in a combo box and writes the chosen code to the source feature. The list is
 * bound on attaching and filled there and on each display that is forced or follows a change.
 * Sources and media entries share one list, told apart only by the code kept as entry data.
 */
#include "uiplugin/GPaperSourceCombo.h"

#include "uiplugin/GPaperSourceFeature.h"
#include "uiplugin/GUIResources.h"

#include <vector>

namespace {

constexpr int16_t kFirstListedMediaEntry = 11102;
constexpr int16_t kLastListedMediaEntry = 11112;

}  // namespace

GPaperSourceCombo::GPaperSourceCombo(std::unique_ptr<GPaperSourceFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_sourceFeature(std::move(feature))
{ }

GPaperSourceCombo::~GPaperSourceCombo() = default;

void GPaperSourceCombo::fill()
{
    m_list.resetContent();
    std::vector<int16_t> codes;
    std::vector<RWWString> names;
    m_sourceFeature->listSources(codes, &names);
    // Codes and names are paired by index, so the shorter of the two vectors sets the limit.
    for (size_t i = 0; i < codes.size() && i < names.size(); ++i)
        m_list.addStringWithData(names[i], codes[i]);
    if (!m_sourceFeature->acceptsMediaEntries()) return;
    for (int16_t id = kFirstListedMediaEntry; id <= kLastListedMediaEntry; ++id) {
        RWWString text;
        // An id without a string gets no entry.
        if (GUIResources::loadString(static_cast<UINT>(id), text) > 0) m_list.addStringWithData(text, id);
    }
}

int GPaperSourceCombo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0))
        return GDialogControl::handleMessage(message, wParam, lParam);
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onCommand();
    // The new source is written before the notice comes up.
    if (m_list.selectedData() == GPaperSourceFeature::kNoticeSource) m_sourceFeature->showMediaNotice(window());
    return 1;
}

void GPaperSourceCombo::onAttach()
{
    m_list.bind(window(), static_cast<uint16_t>(itemId(0)));
    fill();
}

void GPaperSourceCombo::display(int all)
{
    if (all == 0 && !m_sourceFeature->changedInEdit()) return;
    // Filling resets the list, so the selection can only be made afterwards.
    fill();
    m_list.selectByData(m_sourceFeature->value());
}

void GPaperSourceCombo::onCommand()
{
    const int32_t selected = m_list.selectedData();
    // -1 means no selection and is replaced before the cast, so it is never written as a source
    // code.
    m_sourceFeature->setValue(selected == -1 ? GPaperSourceFeature::kMediaEntrySource : static_cast<int16_t>(selected));
}

void GPaperSourceCombo::refreshState() { setState(m_sourceFeature->state()); }
