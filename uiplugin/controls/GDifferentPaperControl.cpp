/*
 * Passes the feature and the item list on to GCheckBoxControl without adding behaviour.
 */
#include "uiplugin/controls/GDifferentPaperControl.h"

#include "uiplugin/features/GDifferentPaperFeature.h"

GDifferentPaperControl::GDifferentPaperControl(std::unique_ptr<GDifferentPaperFeature> feature, const Item* items)
    : GCheckBoxControl(std::move(feature), items)
{ }
