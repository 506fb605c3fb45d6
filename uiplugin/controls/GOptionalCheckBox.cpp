/*
 * Routes painting through refreshState and clicks through onCommand, both branching on whether a
 * watermark is named.
 */
#include "uiplugin/controls/GOptionalCheckBox.h"

void GOptionalCheckBox::onCommand()
{
    if (!watermark()->hasWatermarkName()) {
        watermark()->setValue(2);
        return;
    }
    // An indeterminate box also writes 1.
    watermark()->setValue(checkState() != 0 ? 1 : 0);
}

void GOptionalCheckBox::refreshState()
{
    if (watermark()->hasWatermarkName()) {
        GCheckBoxControl::display(1);
        enableItem(0, 1);
        return;
    }
    setCheck(BST_UNCHECKED);
    enableItem(0, 0);
}
