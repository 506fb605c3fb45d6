/*
 * Helpers for rules that write UI states and show messages. Both state helpers add a missing key.
 */
#include "uiplugin/GRule.h"

#include "uiplugin/GSheetModel.h"
#include "uiplugin/GUIResources.h"

void GRule::raiseState(const int32_t& key, int16_t minimum)
{
    GSettingsAccess state = m_model->uiState();
    int32_t value = 0;
    // A failed read alone does not prove the key absent, so has is asked too. States only rise
    // here: 2 stays 2 for a minimum of 1.
    if (!state.getValue(key, value) && !state.has(key))
        state.addValue(minimum, key);
    else if (value < minimum)
        state.setValue(key, minimum);
}

void GRule::clearState(const int32_t& key)
{
    GSettingsAccess state = m_model->uiState();
    if (state.has(key))
        state.setValue(key, 0);
    else
        state.addValue(0, key);
}

int GRule::showMessage(LPCWSTR text, LPCWSTR caption, UINT style) const
{
    return GUIResources::messageBox(m_model->changeSource(), text, caption, style);
}
