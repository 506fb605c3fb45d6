#pragma once
#include "uiplugin/rules/GRule.h"

// Page 3000's layout indicator: scaling, booklet or fit to size set
// disable it with the reason.
class GPageLayoutRule : public GRule {
public:
    explicit GPageLayoutRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
