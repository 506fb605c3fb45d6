#pragma once
#include "uiplugin/rules/GRule.h"

// Page 6000's layout indicator: pages per sheet, booklet or fit to size
// set disable it with the reason.
class GSizeLayoutRule : public GRule {
public:
    explicit GSizeLayoutRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
