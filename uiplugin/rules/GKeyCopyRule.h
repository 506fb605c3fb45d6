#pragma once
#include "uiplugin/rules/GRule.h"

// A new input device takes the fixed device entry (key 274) as its entry
// and has the driver reconcile the settings.
class GKeyCopyRule : public GRule {
public:
    explicit GKeyCopyRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
