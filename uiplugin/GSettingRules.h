#pragma once
#include "uiplugin/GMediaQualityRule.h"
#include "uiplugin/GPaperSourceRule.h"

class GSheetModel;

// The setting rules of a sheet, added to its model in the order they run.
namespace GSettingRules {

// What the rules ask of the sheet's option modules.
struct Options {
    GPaperSourceRule::SourceLister sources;
    GMediaQualityRule::QualityOption quality;
};

// The page layout rule, which page 3000 brings; it runs before the others.
void addPageLayoutRule(GSheetModel& model);
// The sixteen rules that follow the pages, in their order.
void addRules(GSheetModel& model, Options options = {});

}  // namespace GSettingRules
