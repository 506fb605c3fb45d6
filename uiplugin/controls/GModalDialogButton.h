#pragma once
#include "uiplugin/controls/GSubDialogButton.h"

#include <memory>

// The sub-dialog button made with its sub-dialog first.
class GModalDialogButton : public GSubDialogButton {
public:
    GModalDialogButton(std::unique_ptr<GModalSubDialog> dialog, std::unique_ptr<GFeature> feature, const Item* items)
        : GSubDialogButton(std::move(feature), std::move(dialog), items)
    { }
};
