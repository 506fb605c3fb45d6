/*
 * Maps the query setting to two indicators on every run. Value 0 raises the state to 1 with
 * message 5144, 2 adds note 5136 without disabling anything, and other values leave both without a
 * new message.
 */
#include "uiplugin/rules/GKey313Rule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GKey313Rule::reset()
{
    setMessage(eAttr_UiDeviceQueryNote, 0);
    setMessage(eAttr_UiDeviceQueryState, 0);
    clearState(eAttr_UiDeviceQueryNote);
    clearState(eAttr_UiDeviceQueryState);
}

void GKey313Rule::apply(const KeyList&, int)
{
    const int32_t queries = setting(eAttr_DeviceQueriesAvailable);
    raiseState(eAttr_UiDeviceQueryNote, 0);
    if (queries != 0) {
        if (queries == 2) setMessage(eAttr_UiDeviceQueryNote, 5136);
        raiseState(eAttr_UiDeviceQueryState, 0);
        return;
    }
    raiseState(eAttr_UiDeviceQueryState, 1);
    setMessage(eAttr_UiDeviceQueryState, 5144);
}
