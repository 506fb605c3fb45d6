/*
 * Binds a value to its key but reports the hidden state whatever the settings hold.
 */
#include "uiplugin/features/GOption594Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption594Feature::GOption594Feature(GSheetModel* model) : GValueFeature(model, eAttr_HiddenOption594) { }

int16_t GOption594Feature::state() { return eState_Hidden; }
