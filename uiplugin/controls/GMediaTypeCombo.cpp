/*
 * Rebuilds the media list from the feature at each display that is not skipped, then selects by
 * name, since the entries on offer depend on the assignments. A choice goes back as both its text
 * and its item data.
 */
#include "uiplugin/controls/GMediaTypeCombo.h"

#include "uiplugin/features/GMediaTypeFeature.h"

namespace {

// The named media the list offers, in order; 11126 is never offered.
constexpr int16_t kOfferedMedia[] = {11101, 11124, 11125, 11127, 11128, 11129, 11130, 11131};

}  // namespace

GMediaTypeCombo::GMediaTypeCombo(std::unique_ptr<GMediaTypeFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_media(std::move(feature))
{ }

GMediaTypeCombo::~GMediaTypeCombo() = default;

void GMediaTypeCombo::fill()
{
    list().resetContent();
    const bool assigned = m_media->hasCustomAssignments();
    for (int16_t id : kOfferedMedia)
        if (!assigned || id == GMediaTypeFeature::kPlain || m_media->isAssigned(id))
            addDisplayString(static_cast<UINT>(id), id);
    m_media->startCustomNames();
    const bool customOffered = !assigned || m_media->isAssigned(GMediaTypeFeature::kCustom);
    RWWString name;
    // The limit is tested first, so no sixth name is fetched. Item data counts up from kCustom:
    // the third name gets kCustom + 2.
    for (int n = 0; n < kMostCustomNames && m_media->nextCustomName(name); ++n)
        if (customOffered) list().addStringWithData(name, GMediaTypeFeature::kCustom + n);
}

void GMediaTypeCombo::display(int all)
{
    if (all == 0 && !m_media->changedInEdit()) return;
    fill();
    RWCString name;
    m_media->currentName(name);
    list().selectByText(name);
}

void GMediaTypeCombo::onCommand()
{
    RWCString text;
    // With nothing selected the text stays empty and is still passed to setName.
    if (list().selection() >= 0) list().selectedText(text);
    m_media->setName(text, list().selectedData());
}
