/*
 * Maps a check to one of two numbers. A stored 5 shows cleared and becomes 22 at the next uncheck.
 */
#include "uiplugin/controls/GOption910Control.h"

#include "uiplugin/features/GValueFeature.h"

void GOption910Control::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    setCheck(valueFeature()->value() == 18 ? BST_CHECKED : BST_UNCHECKED);
}

void GOption910Control::onCommand() { valueFeature()->setValue(checkState() != 0 ? 18 : 22); }
