#pragma once
#include "uiplugin/rules/GRule.h"

// Duplex against the paper: a paper that cannot be printed on both sides
// asks whether to switch duplex off and keeps the duplex control disabled;
// without the duplex unit the control is hidden.
class GDuplexPaperRule : public GRule {
public:
    explicit GDuplexPaperRule(GSheetModel* model) : GRule(model) { }

    // Whether paper size `size` is printed on both sides from `source`. A
    // size outside the fixed lists must be one the driver answers 2 for and
    // come from source 3 or measure at least 5 by 7.5 inches; one without a
    // medium at the current resolution, or a zero resolution, does not.
    bool allowsDuplex(int16_t size, int32_t source) const;
    void reset() override;
    void apply(const KeyList& changed, int force) override;

private:
    bool conflicts(int32_t source) const;
};
