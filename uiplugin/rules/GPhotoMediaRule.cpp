/*
 * Mirrors the current media into a state key and its message key: reset sets both afresh for the
 * pass, and apply settles them again when the media changed.
 */
#include "uiplugin/rules/GPhotoMediaRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

namespace {

bool isPhotoMedia(const RWCString& media) { return media.str() == "PremIJPhoto"; }

}  // namespace

void GPhotoMediaRule::reset()
{
    setMessage(eAttr_UiPhotoMediaState, 0);
    clearState(eAttr_UiPhotoMediaState);
    if (!isPhotoMedia(mediaName())) return;
    raiseState(eAttr_UiPhotoMediaState, 1);
    setMessage(eAttr_UiPhotoMediaState, 13706);
}

void GPhotoMediaRule::apply(const KeyList& changed, int)
{
    if (!contains(changed, eAttr_MediaTypeName)) return;
    // raiseState cannot lower a value, so without this a held 2 would survive the raise to 1.
    clearState(eAttr_UiPhotoMediaState);
    if (isPhotoMedia(mediaName())) {
        raiseState(eAttr_UiPhotoMediaState, 1);
        setMessage(eAttr_UiPhotoMediaState, 13706);
    } else {
        raiseState(eAttr_UiPhotoMediaState, 2);
        setMessage(eAttr_UiPhotoMediaState, 0);
    }
}
