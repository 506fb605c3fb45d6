/*
 * Reads and writes the n-up settings through layout(), which opens the document settings and
 * descends into the composite on each call. Getters and setters share that path, so they look in
 * the same place, and no access is kept between calls. The visible state comes from the UI state
 * instead, and the offered page orders depend on a display string.
 */
#include "uiplugin/features/GPagesPerSheetFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <cstdlib>

namespace {

constexpr uint16_t kFirstOrderString = 11047;
constexpr uint16_t kOrderCountString = 11051;
constexpr uint16_t kNoString = 0xFFFF;

}  // namespace

GPagesPerSheetFeature::GPagesPerSheetFeature(GSheetModel* model) : GValueFeature(model, eAttr_PagesPerSheet) { }

int16_t GPagesPerSheetFeature::state() { return uiStateValue(eAttr_UiPageLayoutState); }

GSettingsAccess GPagesPerSheetFeature::layout()
{
    GSettingsAccess settings = model()->documentSettings();
    settings.descend(eAttr_NupSettings);
    return settings;
}

int16_t GPagesPerSheetFeature::read(int32_t key)
{
    int32_t value = 0;
    layout().getValue(key, value);
    return static_cast<int16_t>(value);
}

int GPagesPerSheetFeature::setValue(int16_t value) { return layout().setValue(eAttr_PagesPerSheet, value); }

int GPagesPerSheetFeature::changedInEdit()
{
    // One access serves the three checks, so the composite is entered once.
    GSettingsAccess settings = layout();
    return settings.wasChanged(eAttr_PagesPerSheet) || settings.wasChanged(eAttr_NupOption267) ||
            settings.wasChanged(eAttr_NupOption268)
        ? 1
        : 0;
}

int16_t GPagesPerSheetFeature::value() { return read(eAttr_PagesPerSheet); }

bool GPagesPerSheetFeature::layoutFlag() { return read(eAttr_NupOption267) == 1; }

int GPagesPerSheetFeature::setLayoutFlag(int16_t flag) { return layout().setValue(eAttr_NupOption267, flag); }

int16_t GPagesPerSheetFeature::option268() { return read(eAttr_NupOption268); }

int GPagesPerSheetFeature::setOption268(int16_t order) { return layout().setValue(eAttr_NupOption268, order); }

void GPagesPerSheetFeature::choices(GValueList& list)
{
    // Clearing first keeps a repeated call from adding the orders twice.
    list.clear();
    list.append(0);
    list.append(1);
    RWWString text;
    GUIResources::loadString(kOrderCountString, text);
    // A text that does not begin with a number converts to 0, which leaves orders 0 and 1 only.
    if (std::strtol(text.toAscii().data(), nullptr, 10) > 2) {
        list.append(2);
        list.append(3);
    }
}

uint16_t GPagesPerSheetFeature::choiceText(int16_t choice)
{
    // Order 2 gives 11047 + 2 = 11049; the range test keeps -1 from giving 11046.
    return choice >= 0 && choice <= 3 ? static_cast<uint16_t>(kFirstOrderString + choice) : kNoString;
}
