/*
 * Implements the helpers the rules share. Settings are reached through the model's settingsOf(key)
 * and indicators through its uiState(). Reads answer with a fallback or an empty text when the key
 * is missing, and writes drop their result, so a rule is not told when a write did not happen.
 */
#include "uiplugin/rules/GRule.h"

#include "engine/attributes/AttributeKeys.h"

#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kWarningCaption = 5100;

}  // namespace

void GRule::raiseState(const int32_t& key, int16_t minimum)
{
    GSettingsAccess state = m_model->uiState();
    int32_t value = 0;
    // A held 2 stays with minimum 1, and a held 0 becomes 1. A key held by something other than a
    // plain value reads as 0 and goes to setValue, which leaves it alone.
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

int32_t GRule::setting(int32_t key, int32_t fallback) const
{
    int32_t value = 0;
    return m_model->settingsOf(key).getValue(key, value) ? value : fallback;
}

void GRule::setSetting(int32_t key, int16_t value) const { m_model->settingsOf(key).setValue(key, value); }

RWCString GRule::mediaName() const
{
    RWCString name;
    m_model->documentSettings().getString(eAttr_MediaTypeName, name);
    return name;
}

bool GRule::changedInEdit(int32_t key) const { return m_model->settingsOf(key).wasChanged(key) != 0; }

void GRule::setMessage(int32_t stateKey, int16_t id) const { m_model->uiState().setValue(stateKey + 1, id); }

int GRule::warn(UINT textId, UINT buttons) const
{
    RWWString text, caption;
    GUIResources::loadString(textId, text);
    GUIResources::loadString(kWarningCaption, caption);
    return showMessage(text.data(), caption.data(), MB_ICONINFORMATION | buttons);
}
