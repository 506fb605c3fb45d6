/*
 * Only a fully checked box writes 1; unchecked and indeterminate write 0.
 */
#include "uiplugin/GStapleControl.h"

#include "uiplugin/GValueFeature.h"

void GStapleControl::onCommand() { valueFeature()->setValue(checkState() == BST_CHECKED ? 1 : 0); }
