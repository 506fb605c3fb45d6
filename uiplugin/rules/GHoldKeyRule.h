#pragma once
#include "uiplugin/rules/GRule.h"

// The media pool choices 711 and 713 exclude each other: while one is set
// the other's control is disabled with the reason.
class GHoldKeyRule : public GRule {
public:
    explicit GHoldKeyRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;

private:
    void evaluate();
};
