/*
 * Lets key 444 decide whether the box is visible before the feature's own value decides its check.
 */
#include "uiplugin/controls/GEdgeToEdgeControl.h"

void GEdgeToEdgeControl::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    // The constructor accepts only a GEdgeToEdgeFeature, which is what makes this downcast valid.
    auto* edge = static_cast<GEdgeToEdgeFeature*>(valueFeature());
    if (edge->option444() == -1) {
        showItem(0, 0);
        return;
    }
    showItem(0, 1);
    setCheck(edge->value() == 1 ? BST_CHECKED : BST_UNCHECKED);
}
