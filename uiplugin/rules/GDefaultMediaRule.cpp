/*
 * Runs one check over two source and media pairs on every round, using the settings' own change
 * marks rather than the list of changed keys.
 */
#include "uiplugin/rules/GDefaultMediaRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/rw/RWCString.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr int16_t kAutomaticSource = 19;
constexpr char kPlainMedia[] = "Plain";

// One source and media pair put back to its defaults where they conflict.
void settleDefaultMedia(GSettingsAccess settings, int32_t sourceKey, int32_t mediaKey)
{
    int32_t source = 0;
    RWCString media;
    settings.getValue(sourceKey, source);
    settings.getString(mediaKey, media);
    if (source == kAutomaticSource || media == RWCString(kPlainMedia)) return;
    // The side without a change mark gives way. If source 3 meets media "BrochGloss" and just the
    // media was changed, the source becomes 19 and the media stays; with neither changed, both go
    // back.
    if (!settings.wasChanged(sourceKey)) settings.setValue(sourceKey, kAutomaticSource);
    if (!settings.wasChanged(mediaKey)) settings.setString(mediaKey, RWCString(kPlainMedia));
}

}  // namespace

void GDefaultMediaRule::apply(const KeyList&, int)
{
    settleDefaultMedia(model()->documentSettings(), eAttr_PaperSource, eAttr_MediaTypeName);
    settleDefaultMedia(model()->documentSettings(), eAttr_AlternatePaperSource, eAttr_AlternateMediaTypeName);
}
