/*
 * Treats -1 as off. A stored 5 shows checked and becomes 2 when onCommand() runs with the box
 * still checked.
 */
#include "uiplugin/controls/GOption444Control.h"

#include "uiplugin/features/GValueFeature.h"

void GOption444Control::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    setCheck(valueFeature()->value() != -1 ? BST_CHECKED : BST_UNCHECKED);
}

void GOption444Control::onCommand() { valueFeature()->setValue(checkState() != 0 ? 2 : -1); }
