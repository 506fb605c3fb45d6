/*
 * Owns the feature for the control's lifetime, since the base class keeps only a raw pointer to
 * it.
 */
#include "uiplugin/controls/GHiddenItemsControl.h"

#include "uiplugin/features/GFeature.h"

GHiddenItemsControl::GHiddenItemsControl(std::unique_ptr<GFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_feature(std::move(feature))
{ }

GHiddenItemsControl::~GHiddenItemsControl() = default;
