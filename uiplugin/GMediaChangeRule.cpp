/*
 * Sets the reverse page order setting to 0 whenever the media type name is among the changed keys.
 */
#include "uiplugin/GMediaChangeRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/GSheetModel.h"
#include "uiplugin/UiStateKeys.h"

void GMediaChangeRule::reset() { }

void GMediaChangeRule::apply(const KeyList& changed, int)
{
    if (contains(changed, eAttr_MediaTypeName)) setSetting(eAttr_ReversePageOrder, 0);
}
