/*
 * Comparing with BST_CHECKED makes unchecked and indeterminate alike write 0.
 */
#include "uiplugin/controls/GBinderControl.h"

#include "uiplugin/features/GValueFeature.h"

void GBinderControl::onCommand() { valueFeature()->setValue(checkState() == BST_CHECKED ? 1 : 0); }
