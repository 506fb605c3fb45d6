/*
 * Supplies the height and its limits from the units model to the editing done in GDecimalEdit.
 */
#include "uiplugin/controls/GHeightDecimalEdit.h"

#include "uiplugin/features/GMeasurementUnits.h"

uint32_t GHeightDecimalEdit::dimension() { return units().height(); }

void GHeightDecimalEdit::setDimension(uint32_t value) { units().setHeight(value); }

uint32_t GHeightDecimalEdit::minimum() { return units().minimumHeight(); }

uint32_t GHeightDecimalEdit::maximum() { return units().maximumHeight(); }
