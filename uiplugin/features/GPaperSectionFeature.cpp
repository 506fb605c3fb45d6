/*
 * Keeps the selected section in the UI state, while the paper settings it refers to stay in the
 * document settings. The constructor makes sure the section key exists before setValue writes to
 * it.
 */
#include "uiplugin/features/GPaperSectionFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GPaperSectionFeature::GPaperSectionFeature(GSheetModel* model) : GTabStripFeature(model, eAttr_UiPaperTab)
{
    GSettingsAccess state = model->uiState();
    // Only a missing key is added, so a section chosen earlier survives the construction of
    // another feature object.
    if (!state.has(eAttr_UiPaperTab)) (void)state.addValue(0, eAttr_UiPaperTab);
    int32_t count = 0;
    if (model->documentSettings().getValue(eAttr_PaperSectionCount, count))
        m_sectionCount = static_cast<int16_t>(count);
}

int GPaperSectionFeature::setValue(int16_t value) { return model()->uiState().setValue(eAttr_UiPaperTab, value); }

int GPaperSectionFeature::changedInEdit()
{
    return model()->documentSettings().wasChanged(eAttr_SeparateAlternatePages) ||
        model()->uiState().wasChanged(eAttr_UiPaperTab);
}

bool GPaperSectionFeature::differentPaperOn() { return uiStateValue(eAttr_SeparateAlternatePages) == 1; }

void GPaperSectionFeature::resetBackCover()
{
    GSettingsAccess settings = model()->documentSettings();
    // Without a back cover choice in the settings, neither of the two keys is written.
    if (!settings.has(eAttr_BackCover)) return;
    int32_t source = 0;
    settings.getValue(eAttr_PaperSource, source);
    settings.setValue(eAttr_BackCover, 0);
    settings.setValue(eAttr_BackCoverSource, static_cast<int16_t>(source));
}
