/*
 * Owns the feature and gives the base a plain pointer, taken before the move.
 */
#include "uiplugin/GHiddenItemsControl.h"

#include "uiplugin/GFeature.h"

GHiddenItemsControl::GHiddenItemsControl(std::unique_ptr<GFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_feature(std::move(feature))
{ }

GHiddenItemsControl::~GHiddenItemsControl() = default;
