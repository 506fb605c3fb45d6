#pragma once
#include "uiplugin/rules/GRule.h"

// The two indicators over whether the printer answers device queries
// (key 313, copied from the model information).
class GKey313Rule : public GRule {
public:
    explicit GKey313Rule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
