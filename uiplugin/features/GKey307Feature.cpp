/*
 * Fixes the installed memory key; reading and writing stay with the base class.
 */
#include "uiplugin/features/GKey307Feature.h"

#include "engine/attributes/AttributeKeys.h"

GKey307Feature::GKey307Feature(GSheetModel* model) : GValueFeature(model, eAttr_InstalledMemory) { }
