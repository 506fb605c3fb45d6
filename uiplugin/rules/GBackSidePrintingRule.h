#pragma once
#include "uiplugin/rules/GRule.h"

// Print on back side is never offered as a document choice: its controls
// stay hidden. The setting is the printer's (its options), which the both
// sides box and the job read.
class GBackSidePrintingRule : public GRule {
public:
    explicit GBackSidePrintingRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
