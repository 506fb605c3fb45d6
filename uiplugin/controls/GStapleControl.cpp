/*
 * Writes the staple setting from the box: an indeterminate box, like a cleared one, gives 0.
 */
#include "uiplugin/controls/GStapleControl.h"

#include "uiplugin/features/GValueFeature.h"

void GStapleControl::onCommand() { valueFeature()->setValue(checkState() == BST_CHECKED ? 1 : 0); }
