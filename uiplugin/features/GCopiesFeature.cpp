#include "uiplugin/features/GCopiesFeature.h"

#include "engine/attributes/AttributeKeys.h"

GCopiesFeature::GCopiesFeature(GSheetModel* model) : GValueRangeFeature(model, eAttr_Copies, eAttr_CopiesRange) { }
