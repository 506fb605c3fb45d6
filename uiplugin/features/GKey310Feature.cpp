/*
 * Keeps collation in line with key 310: 1 turns it on, another value turns it off, and only the
 * first write's result is returned.
 */
#include "uiplugin/features/GKey310Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GKey310Feature::GKey310Feature(GSheetModel* model) : GValueFeature(model, eAttr_CollationAvailable) { }

int GKey310Feature::setValue(int16_t value)
{
    const int written = GValueFeature::setValue(value);
    model()->documentSettings().setValue(eAttr_Collate, value == 1 ? 1 : 0);
    return written;
}
