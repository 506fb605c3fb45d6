/*
 * Watches the first paper's media type alone; a change of the alternate media leaves the key
 * untouched.
 */
#include "uiplugin/rules/GMediaChangeRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GMediaChangeRule::reset() { }

void GMediaChangeRule::apply(const KeyList& changed, int)
{
    if (contains(changed, eAttr_MediaTypeName)) setSetting(eAttr_ReversePageOrder, 0);
}
