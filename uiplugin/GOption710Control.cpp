/*
 * Refreshing forces a redisplay, then enables item 0 without asking the feature.
 */
#include "uiplugin/GOption710Control.h"

#include "uiplugin/GValueFeature.h"

void GOption710Control::refreshState()
{
    display(1);
    enableItem(0, 1);
}
