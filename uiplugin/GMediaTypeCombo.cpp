/*
 * Fills a combo box with media names and carries the user's choice to the media feature. Attaching
 * binds the list and then fills it; display fills it again and selects the entry by the feature's
 * current name. A selection change sends back both the text and the entry's data, which is a media
 * id or, for a custom name, kCustom plus its index.
 */
#include "uiplugin/GMediaTypeCombo.h"

#include "uiplugin/GMediaTypeFeature.h"
#include "uiplugin/GUIResources.h"

namespace {

// The named media the list offers, in order; 11126 is never offered.
constexpr int16_t kOfferedMedia[] = {11101, 11124, 11125, 11127, 11128, 11129, 11130, 11131};

}  // namespace

GMediaTypeCombo::GMediaTypeCombo(std::unique_ptr<GMediaTypeFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_media(std::move(feature))
{ }

GMediaTypeCombo::~GMediaTypeCombo() = default;

void GMediaTypeCombo::fill()
{
    m_list.resetContent();
    const bool assigned = m_media->hasCustomAssignments();
    for (int16_t id : kOfferedMedia) {
        RWWString text;
        if (GUIResources::loadString(static_cast<UINT>(id), text) == 0) continue;
        // Without custom assignments each medium that has a string is listed; with them, just the
        // plain one and the assigned ones.
        if (!assigned || id == GMediaTypeFeature::kPlain || m_media->isAssigned(id)) m_list.addStringWithData(text, id);
    }
    m_media->startCustomNames();
    const bool customOffered = !assigned || m_media->isAssigned(GMediaTypeFeature::kCustom);
    RWWString name;
    // The index follows the order of the names: the third one carries kCustom + 2. The loop stops
    // at kMostCustomNames even if more names follow.
    for (int n = 0; n < kMostCustomNames && m_media->nextCustomName(name); ++n)
        if (customOffered) m_list.addStringWithData(name, GMediaTypeFeature::kCustom + n);
}

int GMediaTypeCombo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0))
        return GDialogControl::handleMessage(message, wParam, lParam);
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onCommand();
    return 1;
}

void GMediaTypeCombo::onAttach()
{
    m_list.bind(window(), static_cast<uint16_t>(itemId(0)));
    fill();
}

void GMediaTypeCombo::display(int all)
{
    if (all == 0 && !m_media->changedInEdit()) return;
    fill();
    RWCString name;
    m_media->currentName(name);
    m_list.selectByText(name);
}

void GMediaTypeCombo::onCommand()
{
    RWCString text;
    // With nothing selected the name goes out empty.
    if (m_list.selection() >= 0) m_list.selectedText(text);
    m_media->setName(text, m_list.selectedData());
}

void GMediaTypeCombo::refreshState() { setState(m_media->state()); }
