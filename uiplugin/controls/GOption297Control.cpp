/*
 * Sets up the shared radio pair with the values 0 and 3.
 */
#include "uiplugin/controls/GOption297Control.h"

#include "uiplugin/features/GValueFeature.h"

GOption297Control::GOption297Control(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GRadioPairControl(std::move(feature), items, 0, 3, false)
{ }
