/*
 * Maps three named getter and setter pairs onto the keyed access of the base, one PostScript
 * setting per pair.
 */
#include "uiplugin/features/GOption574Feature.h"

#include "engine/attributes/AttributeKeys.h"

// The keys listed here drive changedInEdit; one left out could still be read and written, but its
// change would go unnoticed.
GOption574Feature::GOption574Feature(GSheetModel* model)
    : GMultiKeyFeature(model, {eAttr_PostScriptDataProtocol, eAttr_PostScriptMirror, eAttr_PostScriptNegative})
{ }

int16_t GOption574Feature::value574() { return valueOf(eAttr_PostScriptDataProtocol); }

void GOption574Feature::setValue574(int16_t value) { setValueOf(eAttr_PostScriptDataProtocol, value); }

int16_t GOption574Feature::value575() { return valueOf(eAttr_PostScriptMirror); }

void GOption574Feature::setValue575(int16_t value) { setValueOf(eAttr_PostScriptMirror, value); }

int16_t GOption574Feature::value576() { return valueOf(eAttr_PostScriptNegative); }

void GOption574Feature::setValue576(int16_t value) { setValueOf(eAttr_PostScriptNegative, value); }
