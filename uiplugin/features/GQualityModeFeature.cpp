/*
 * Turns a quality mode choice into a stored mode value plus a matching resolution, and reads the
 * choice back from the mode alone. setChoice looks at the separate-pages setting and the media
 * type to pick the resolution, then writes it in the resolution composite and in an existing
 * top-level pair so that the two copies agree. The media type also decides whether the
 * transparency notice is run.
 */
#include "uiplugin/features/GQualityModeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "uiplugin/features/GMediaTypeFeature.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/pages/GTimedDialog.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <memory>

namespace {

constexpr uint16_t kTransparencyNotice = 13700;
constexpr uint16_t kTransparencySeconds = 10;

int16_t mediaIdOf(GSheetModel* model)
{
    RWCString name;
    model->documentSettings().getString(eAttr_MediaTypeName, name);
    return GMediaTypeFeature::idOfName(name);
}

}  // namespace

int16_t GQualityModeFeature::choice()
{
    int32_t mode = 0;
    model()->settingsOf(eAttr_PclPrintQuality).getValue(eAttr_PclPrintQuality, mode);
    // A missing mode reads as 0 and so gives choice 1; values other than 0 and -1 give choice 0.
    return mode == -1 ? 2 : mode == 0 ? 1 : 0;
}

void GQualityModeFeature::setChoice(int16_t choice)
{
    model()->settingsOf(eAttr_PclPrintQuality).setValue(eAttr_PclPrintQuality, choice == 0 ? 1 : choice == 1 ? 0 : -1);
    GSettingsAccess settings = model()->documentSettings();
    int32_t separate = 0;
    settings.getValue(eAttr_SeparateAlternatePages, separate);
    int16_t resolution = 600;
    if (separate != 1) {
        if (choice == 2) {
            resolution = 300;
        } else if (choice == 1) {
            const int16_t media = mediaIdOf(model());
            if (media == GMediaTypeFeature::kPlain || media == GMediaTypeFeature::kBright ||
                media == GMediaTypeFeature::kTransparency)
                resolution = 300;
        }
    }
    // Inside the resolution composite, or at the top when there is none.
    GSettingsAccess target = settings;
    const bool nested = target.descend(eAttr_Resolution) != 0;
    target.setValue(eAttr_XResolution, resolution);
    target.setValue(eAttr_YResolution, resolution);
    // The top-level pair, which the DEVMODE's public fields are written from
    // and a DEVMODE's merge writes back into the composite, follows it.
    GAttributeComposite* root = model()->settings();
    // Runs just when the write above went into the composite; otherwise the top level already has
    // the new values. Existing value attributes are updated, and none are added.
    for (uint32_t i = 0; nested && root != nullptr && i < root->entries(); ++i) {
        auto* top = dynamic_cast<GValueAttribute*>(root->childAt(i));
        // A pair member already at the resolution is skipped, so no change is recorded for it.
        if (top == nullptr || (top->key() != eAttr_XResolution && top->key() != eAttr_YResolution) ||
            top->value() == resolution)
            continue;
        (void)settings.recordChange(top);
        // Comes after recordChange, which is given the old attribute while it is still in the
        // tree.
        GValueAttribute moved(resolution, top->key());
        (void)root->replace(top, &moved);
    }
}

int GQualityModeFeature::changedInEdit()
{
    return model()->settingsOf(eAttr_PclPrintQuality).wasChanged(eAttr_PclPrintQuality);
}

bool GQualityModeFeature::thirdChoiceLocked() { return uiStateValue(eAttr_UiQualityModeState) == 1; }

void GQualityModeFeature::warnTransparency(HWND owner)
{
    if (mediaIdOf(model()) != GMediaTypeFeature::kTransparency) return;
    auto notice = std::make_unique<GTimedDialog>(
        kTransparencyNotice, model(), kTransparencySeconds, eAttr_TransparencyNotice, false, 0);
    (void)notice->runModal(owner, 0);
}
