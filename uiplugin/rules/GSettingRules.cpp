/*
 * Builds the rule set of a sheet and connects two rules to the sheet's option features. addRules
 * first fills the options the caller left empty, then adds the rules in running order, so moving a
 * line changes which rule sees the other's writes. The connections are closures that own their
 * feature, which is built on a pointer to the model, so the model has to outlive them.
 */
#include "uiplugin/rules/GSettingRules.h"

#include "uiplugin/rules/GBackSidePrintingRule.h"
#include "uiplugin/rules/GBookletRule.h"
#include "uiplugin/rules/GConflict5137Rule.h"
#include "uiplugin/rules/GDuplexPaperRule.h"
#include "uiplugin/rules/GHoldKeyRule.h"
#include "uiplugin/rules/GJobHoldRule.h"
#include "uiplugin/rules/GKey313Rule.h"
#include "uiplugin/rules/GKeyCopyRule.h"
#include "uiplugin/rules/GMediaChangeRule.h"
#include "uiplugin/rules/GPageLayoutRule.h"
#include "uiplugin/rules/GPaperSizeRule.h"
#include "uiplugin/features/GPaperSourceFeature.h"
#include "uiplugin/rules/GPhotoMediaRule.h"
#include "uiplugin/features/GQualityModeFeature.h"
#include "uiplugin/rules/GRenderModeRule.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/rules/GSizeLayoutRule.h"
#include "uiplugin/rules/GSizeLayoutRule2.h"
#include "uiplugin/sheet/GValueList.h"

#include <memory>
#include <vector>

namespace GSettingRules {

GPaperSourceRule::SourceLister installedSources(GSheetModel& model)
{
    // Shared because std::function must be able to copy the closure; the feature lives until the
    // last copy of the lister goes.
    auto source = std::make_shared<GPaperSourceFeature>(&model);
    return [source](GValueList& codes) {
        std::vector<int16_t> trays;
        // An answer of 0 makes GPaperSourceRule skip its availability check.
        if (!source->listSources(trays, nullptr)) return 0;
        codes.clear();
        for (int16_t tray : trays)
            codes.append(tray);
        return 1;
    };
}

GMediaQualityRule::QualityOption qualityMode(GSheetModel& model)
{
    // One feature serves both closures, so the choice read and the choice written belong to the
    // same object.
    auto mode = std::make_shared<GQualityModeFeature>(&model);
    return {[mode] { return mode->choice(); }, [mode](int16_t choice) { mode->setChoice(choice); }};
}

void addPageLayoutRule(GSheetModel& model) { model.addRule(std::make_unique<GPageLayoutRule>(&model)); }

void addRules(GSheetModel& model, Options options)
{
    if (!options.sources) options.sources = installedSources(model);
    // Replaced as a pair: a caller that sets just one of the two functions keeps it, and the other
    // stays empty.
    if (!options.quality.choice && !options.quality.setChoice) options.quality = qualityMode(model);
    // Ahead of the paper source rule, whose size check then reads the size this rule has left.
    model.addRule(std::make_unique<GPaperSizeRule>(&model));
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
