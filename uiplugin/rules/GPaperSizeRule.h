#pragma once
#include "uiplugin/rules/GRule.h"

// The paper size indicator: disabled while fit to size prints on a size
// other than the paper's.
class GPaperSizeRule : public GRule {
public:
    explicit GPaperSizeRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
