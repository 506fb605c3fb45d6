/*
 * Builds the setting rules and hands them to a sheet model. Each rule is created with the model's
 * address and passed over as a unique_ptr, so the model takes ownership. The order of the calls is
 * the order in which the rules run.
 */
#include "uiplugin/GSettingRules.h"

#include "uiplugin/GBackSidePrintingRule.h"
#include "uiplugin/GBookletRule.h"
#include "uiplugin/GConflict5137Rule.h"
#include "uiplugin/GDuplexPaperRule.h"
#include "uiplugin/GHoldKeyRule.h"
#include "uiplugin/GJobHoldRule.h"
#include "uiplugin/GKey313Rule.h"
#include "uiplugin/GKeyCopyRule.h"
#include "uiplugin/GMediaChangeRule.h"
#include "uiplugin/GPageLayoutRule.h"
#include "uiplugin/GPaperSizeRule.h"
#include "uiplugin/GPhotoMediaRule.h"
#include "uiplugin/GRenderModeRule.h"
#include "uiplugin/GSheetModel.h"
#include "uiplugin/GSizeLayoutRule.h"
#include "uiplugin/GSizeLayoutRule2.h"

#include <memory>

namespace GSettingRules {

// Has to be called before addRules for the page layout rule to run ahead of the others.
void addPageLayoutRule(GSheetModel& model) { model.addRule(std::make_unique<GPageLayoutRule>(&model)); }

// Each call builds a fresh set without checking for rules already added, so call it once for a
// model. Moving a line changes which rule sees the others' results.
void addRules(GSheetModel& model, Options options)
{
    model.addRule(std::make_unique<GPaperSizeRule>(&model));
    // options is a by-value copy, so its parts can be moved out; sources goes here and quality to
    // the media quality rule, each used once.
    model.addRule(std::make_unique<GPaperSourceRule>(&model, std::move(options.sources)));
    model.addRule(std::make_unique<GDuplexPaperRule>(&model));
    model.addRule(std::make_unique<GBookletRule>(&model));
    model.addRule(std::make_unique<GConflict5137Rule>(&model));
    model.addRule(std::make_unique<GJobHoldRule>(&model));
    model.addRule(std::make_unique<GSizeLayoutRule>(&model));
    model.addRule(std::make_unique<GSizeLayoutRule2>(&model));
    model.addRule(std::make_unique<GKey313Rule>(&model));
    model.addRule(std::make_unique<GRenderModeRule>(&model));
    model.addRule(std::make_unique<GKeyCopyRule>(&model));
    model.addRule(std::make_unique<GBackSidePrintingRule>(&model));
    model.addRule(std::make_unique<GMediaQualityRule>(&model, std::move(options.quality)));
    model.addRule(std::make_unique<GMediaChangeRule>(&model));
    model.addRule(std::make_unique<GHoldKeyRule>(&model));
    model.addRule(std::make_unique<GPhotoMediaRule>(&model));
}

}  // namespace GSettingRules
