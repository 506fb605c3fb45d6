#pragma once
#include "uiplugin/rules/GRule.h"

// Print on back side is never offered: its controls stay hidden and the
// setting off.
class GBackSidePrintingRule : public GRule {
public:
    explicit GBackSidePrintingRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
