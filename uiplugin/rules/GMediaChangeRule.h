#pragma once
#include "uiplugin/rules/GRule.h"

// A new media type clears key 710.
class GMediaChangeRule : public GRule {
public:
    explicit GMediaChangeRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
