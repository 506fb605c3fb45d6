/*
 * Supplies the copies key and the range lookup; the behaviour comes from GValueRangeFeature.
 */
#include "uiplugin/features/GCopiesFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingsTree.h"

GCopiesFeature::GCopiesFeature(GSheetModel* model) : GValueRangeFeature(model, eAttr_Copies, SettingsTree::copiesRange)
{ }
