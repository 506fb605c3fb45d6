#pragma once
#include "uiplugin/rules/GRule.h"

// The photo media indicator: shown with its note while the media is
// "PremIJPhoto", hidden otherwise.
class GPhotoMediaRule : public GRule {
public:
    explicit GPhotoMediaRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
