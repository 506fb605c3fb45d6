/*
 * Redraws the box and enables it without asking for the state.
 */
#include "uiplugin/controls/GOption710Control.h"

#include "uiplugin/features/GValueFeature.h"

void GOption710Control::refreshState()
{
    display(1);
    enableItem(0, 1);
}
