/*
 * Maps a stored number to a check box and back; a stored 1 shows checked, yet the next command
 * with the box checked writes 3.
 */
#include "uiplugin/controls/GPrintOnBackSideCheckBox.h"

#include "uiplugin/features/GValueFeature.h"

void GPrintOnBackSideCheckBox::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    setCheck(valueFeature()->value() != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void GPrintOnBackSideCheckBox::onCommand() { valueFeature()->setValue(checkState() != 0 ? 3 : 0); }

void GPrintOnBackSideCheckBox::onAttach() { display(1); }
