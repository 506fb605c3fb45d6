/*
 * Gives each of three keys its own getter and setter on one multi-key feature. The accessors name
 * their key to valueOf or setValueOf, and the list passed to the base holds the same three keys.
 */
#include "uiplugin/GOption574Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption574Feature::GOption574Feature(GSheetModel* model)
    : GMultiKeyFeature(model, {eAttr_Key574, eAttr_Key575, eAttr_Key576})
{ }

int16_t GOption574Feature::value574() { return valueOf(eAttr_Key574); }

void GOption574Feature::setValue574(int16_t value) { setValueOf(eAttr_Key574, value); }

int16_t GOption574Feature::value575() { return valueOf(eAttr_Key575); }

void GOption574Feature::setValue575(int16_t value) { setValueOf(eAttr_Key575, value); }

int16_t GOption574Feature::value576() { return valueOf(eAttr_Key576); }

void GOption574Feature::setValue576(int16_t value) { setValueOf(eAttr_Key576, value); }
