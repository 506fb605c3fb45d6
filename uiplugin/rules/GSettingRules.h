#pragma once
#include "uiplugin/rules/GMediaQualityRule.h"
#include "uiplugin/rules/GPaperSourceRule.h"

class GSheetModel;

// The setting rules of a sheet, added to its model in the order they run.
namespace GSettingRules {

// What the rules ask of the sheet's option modules; a member left empty is
// answered by the sheet's own module.
struct Options {
    GPaperSourceRule::SourceLister sources;
    GMediaQualityRule::QualityOption quality;
};

// The sheet's paper source option: the codes of the trays of its printer's
// installed input devices, and 0 when the printer lists no devices.
GPaperSourceRule::SourceLister installedSources(GSheetModel& model);
// The sheet's print quality mode option, which writes the resolution with
// the mode.
GMediaQualityRule::QualityOption qualityMode(GSheetModel& model);

// The page layout rule, which page 3000 brings; it runs before the others.
void addPageLayoutRule(GSheetModel& model);
// The sixteen rules that follow the pages, in their order.
void addRules(GSheetModel& model, Options options = {});

}  // namespace GSettingRules
