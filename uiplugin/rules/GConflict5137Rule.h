#pragma once
#include "uiplugin/rules/GRule.h"

// Every document page's indicator of a sheet opened without the right to
// change its settings.
class GConflict5137Rule : public GRule {
public:
    explicit GConflict5137Rule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
