#pragma once
#include "uiplugin/rules/GRule.h"

// The fit-to-size control of page 6000: pages per sheet, booklet or
// scaling set disable it with the reason.
class GSizeLayoutRule2 : public GRule {
public:
    explicit GSizeLayoutRule2(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
