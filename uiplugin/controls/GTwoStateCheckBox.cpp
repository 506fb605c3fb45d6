/*
 * Writes 1 for a checked or an indeterminate box, and 2 for a cleared one.
 */
#include "uiplugin/controls/GTwoStateCheckBox.h"

#include "uiplugin/features/GValueFeature.h"

void GTwoStateCheckBox::onCommand() { valueFeature()->setValue(checkState() != 0 ? 1 : 2); }
