/*
 * Stores 1 for a checked box and 0 for any other state.
 */
#include "uiplugin/GBinderControl.h"

#include "uiplugin/GValueFeature.h"

void GBinderControl::onCommand() { valueFeature()->setValue(checkState() == BST_CHECKED ? 1 : 0); }
