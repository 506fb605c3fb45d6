/*
 * Builds a check box by moving the given feature on to the base class.
 */
#include "uiplugin/GDifferentPaperControl.h"

#include "uiplugin/GDifferentPaperFeature.h"

GDifferentPaperControl::GDifferentPaperControl(std::unique_ptr<GDifferentPaperFeature> feature, const Item* items)
    : GCheckBoxControl(std::move(feature), items)
{ }
