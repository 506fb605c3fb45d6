/*
 * Shows the back cover choice on three radios and the texts that belong to the current section. A
 * click writes the checked radio's index to the feature and then redisplays everything. The
 * feature is also told to keep the back cover's source, at construction and after a choice of 0 or
 * 1.
 */
#include "uiplugin/controls/GBackCoverControl.h"

#include "uiplugin/features/GBackCoverFeature.h"

GBackCoverControl::GBackCoverControl(std::unique_ptr<GBackCoverFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_backCover(std::move(feature))
{
    m_backCover->keepBackCoverSource();
}

GBackCoverControl::~GBackCoverControl() = default;

int GBackCoverControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Bit 0 of the access flags sends even clicks on the radios to the base, so nothing is written
    // here.
    if (message != WM_COMMAND || (m_backCover->accessFlags() & 1))
        return GDialogControl::handleMessage(message, wParam, lParam);
    const WORD id = LOWORD(wParam);
    if (id != itemId(0) && id != itemId(1) && id != itemId(2))
        return GDialogControl::handleMessage(message, wParam, lParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        onCommand();
        // Forced, so the radios and texts show what the feature holds after the write.
        display(1);
    }
    return 1;
}

void GBackCoverControl::onAttach() { display(1); }

void GBackCoverControl::display(int all)
{
    if (all != 0 || m_backCover->changedInEdit()) {
        // CheckDlgButton changes one button only, so all three are cleared before one is checked.
        for (size_t index : {2u, 1u, 0u})
            CheckDlgButton(window(), static_cast<int>(itemId(index)), BST_UNCHECKED);
        const int16_t value = m_backCover->value();
        const size_t checked = value == 1 ? 1 : value == 2 ? 2 : 0;
        CheckDlgButton(window(), static_cast<int>(itemId(checked)), BST_CHECKED);
    }
    // Outside the test, since the section texts are renewed even when the value has not changed.
    showSectionTexts();
}

void GBackCoverControl::onCommand()
{
    int16_t value = -1;
    // The lowest checked index wins and ends the loop; with none checked, -1 is written.
    for (int16_t index = 0; index < 3 && value == -1; ++index)
        if (IsDlgButtonChecked(window(), static_cast<int>(itemId(static_cast<size_t>(index)))) == BST_CHECKED)
            value = index;
    m_backCover->setValue(value);
    if (value == 0 || value == 1) m_backCover->keepBackCoverSource();
}

void GBackCoverControl::refreshState() { setState(m_backCover->state()); }

void GBackCoverControl::showSectionTexts()
{
    // All five texts are hidden first; otherwise going from section 1 to 2 would leave items 3, 6
    // and 7 beside item 4.
    for (size_t index = 3; index <= 7; ++index)
        showItem(index, 0);
    const int16_t section = m_backCover->currentSection();
    if (section == 1) {
        for (size_t index : {3u, 6u, 7u})
            showItem(index, 1);
    } else if (section == 2) {
        showItem(4, 1);
    } else {
        for (size_t index : {5u, 6u, 7u})
            showItem(index, 1);
    }
}
