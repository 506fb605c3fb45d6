#pragma once
#include "uiplugin/rules/GRule.h"

// Held jobs follow the disk: with a disk the held-job switch takes the
// printer's default, without one a printer that needs the disk holds none.
class GJobHoldRule : public GRule {
public:
    explicit GJobHoldRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;
};
