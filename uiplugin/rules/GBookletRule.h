#pragma once
#include "uiplugin/rules/GRule.h"

// Booklet printing needs the duplex unit, duplex on and a plain layout on
// letter or A4: otherwise the booklet control is disabled (hidden without
// the unit) and the booklet switched off.
class GBookletRule : public GRule {
public:
    explicit GBookletRule(GSheetModel* model) : GRule(model) { }
    void reset() override;
    void apply(const KeyList& changed, int force) override;

private:
    void block(int16_t level);
};
