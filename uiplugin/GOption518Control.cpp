/*
 * The constructor hands the feature's ownership on to the radio pair base.
 */
#include "uiplugin/GOption518Control.h"

#include "uiplugin/GValueFeature.h"

GOption518Control::GOption518Control(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GRadioPairControl(std::move(feature), items, 1, 0, true)
{ }
