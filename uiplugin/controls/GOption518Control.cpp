/*
 * Sets up the shared radio pair with the values 1 and 0.
 */
#include "uiplugin/controls/GOption518Control.h"

#include "uiplugin/features/GValueFeature.h"

GOption518Control::GOption518Control(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GRadioPairControl(std::move(feature), items, 1, 0, true)
{ }
