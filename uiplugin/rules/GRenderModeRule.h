#pragma once
#include "uiplugin/rules/GRule.h"

// Render mode 3 disables its indicator and clears the options it
// excludes.
class GRenderModeRule : public GRule {
public:
    explicit GRenderModeRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
