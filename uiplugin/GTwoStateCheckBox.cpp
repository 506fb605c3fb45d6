/*
 * Any non-zero check state, indeterminate included, writes 1; unchecked writes 2.
 */
#include "uiplugin/GTwoStateCheckBox.h"

#include "uiplugin/GValueFeature.h"

void GTwoStateCheckBox::onCommand() { valueFeature()->setValue(checkState() != 0 ? 1 : 2); }
