/*
 * Builds one property page with a single control, which receives its feature; no about button,
 * preview or quick sets are added.
 */
#include "uiplugin/pages/PageBuilder10000.h"

#include "uiplugin/controls/GOption297Control.h"
#include "uiplugin/features/GOption297Feature.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/sheet/GUIResources.h"

#include <cstdint>

std::unique_ptr<GPluginPage> BuildPage10000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    // Help context 0xFFFF; neither item has help (-1).
    auto page = std::make_unique<GPluginPage>(entry, GUIResources::resourceModule(), 10000, model, hasHelp, 0xFFFF);
    constexpr uint32_t noHelp = static_cast<uint32_t>(-1);
    // The {0, 0} row ends the table, so a new item goes before it.
    static const GDialogControl::Item encoding[] = {{10021, noHelp}, {10022, noHelp}, {0, 0}};
    page->addControl(std::make_unique<GOption297Control>(std::make_unique<GOption297Feature>(model), encoding));
    return page;
}
