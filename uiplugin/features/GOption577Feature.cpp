/*
 * Addresses five settings by position through a key table, while the group's state comes from the
 * UI state.
 */
#include "uiplugin/features/GOption577Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/UiStateKeys.h"

namespace {

// The order is the switch index: index 2 reaches eAttr_PjlEnabled. The constructor's list must
// name the same keys, or changedInEdit would miss a switch.
constexpr int32_t kSwitchKeys[GOption577Feature::kSwitches] = {eAttr_PostScriptCtrlDBefore, eAttr_PostScriptCtrlDAfter,
    eAttr_PjlEnabled, eAttr_PostScriptAscii85, eAttr_PostScriptErrorHandler};

}  // namespace

GOption577Feature::GOption577Feature(GSheetModel* model)
    : GMultiKeyFeature(model,
          {eAttr_PostScriptCtrlDBefore, eAttr_PostScriptCtrlDAfter, eAttr_PjlEnabled, eAttr_PostScriptAscii85,
              eAttr_PostScriptErrorHandler})
{ }

int16_t GOption577Feature::state() { return uiStateValue(eAttr_UiSwitchGroupState); }

int16_t GOption577Feature::switchValue(size_t index) { return index < kSwitches ? valueOf(kSwitchKeys[index]) : 0; }

void GOption577Feature::setSwitch(size_t index, int16_t value)
{
    // Index 5 or above is ignored, which keeps the table access in range.
    if (index < kSwitches) setValueOf(kSwitchKeys[index], value);
}
