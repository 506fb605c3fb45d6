/*
 * Translates between a single choice index and the booklet and sheet size settings, using one
 * table in both directions. setValue indexes the table and value searches it, so a choice written
 * by one is found again by the other. choices builds the offered list from the configuration's
 * booklet table, or from fixed rules when there is none, and depends on the current paper and the
 * media the printer has.
 */
#include "uiplugin/features/GBookletFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GBookletComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GStringIdTables.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <cstdlib>

namespace {

// One row of kChoices. The row's position is the choice number, which choices and the string ids
// also use, so rows must not be reordered.
struct Pair {
    int16_t booklet;
    int16_t sheet;
};

// Choice index → (booklet setting, sheet size); choice 0 leaves the size.
constexpr Pair kChoices[] = {
    {0, 0},
    {1, 1},
    {1, 21},
    {1, 23},
    {1, 22},
    {2, 1},
    {2, 21},
    {2, 23},
    {2, 22},
    {1, 6},
    {2, 6},
};
constexpr int16_t kChoiceCount = static_cast<int16_t>(std::size(kChoices));

}  // namespace

GBookletFeature::GBookletFeature(GSheetModel* model) : GValueFeature(model, eAttr_Booklet) { }

int16_t GBookletFeature::state() { return uiStateValue(eAttr_UiBookletState); }

int GBookletFeature::setValue(int16_t choice)
{
    GSettingsAccess settings = model()->documentSettings();
    // Read before the write below, since duplex is reset only when a booklet is really being
    // switched off.
    int32_t before = 0;
    settings.getValue(eAttr_Booklet, before);
    if (choice == 0) {
        const int result = settings.setValue(eAttr_Booklet, 0);
        if (before != 0) settings.setValue(eAttr_Duplex, 2);
        return result;
    }
    if (choice > 0 && choice < kChoiceCount) {
        // Choice 6, for example, writes booklet 2 and sheet size 21, then duplex 1. Only the
        // booklet write's result is returned.
        const int result = settings.setValue(eAttr_Booklet, kChoices[choice].booklet);
        settings.setValue(eAttr_BookletPaperSize, kChoices[choice].sheet);
        settings.setValue(eAttr_Duplex, 1);
        return result;
    }
    // A choice outside the table, such as -1 or 11, switches the booklet off but leaves duplex and
    // the sheet size alone.
    return settings.setValue(eAttr_Booklet, 0);
}

int GBookletFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    return settings.wasChanged(eAttr_Booklet) || settings.wasChanged(eAttr_BookletPaperSize) ? 1 : 0;
}

int16_t GBookletFeature::value()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t booklet = 0, sheet = 0;
    settings.getValue(eAttr_Booklet, booklet);
    if (booklet == 0) return 0;
    // Any setting other than 0 and 2 is read as 1, so a stored 3 with sheet size 23 gives choice
    // 3.
    if (booklet != 2) booklet = 1;
    settings.getValue(eAttr_BookletPaperSize, sheet);
    // The search starts at 1 because row 0 stands for off, which has already been answered.
    for (int16_t choice = 1; choice < kChoiceCount; ++choice)
        if (kChoices[choice].booklet == booklet && kChoices[choice].sheet == sheet) return choice;
    return 0;
}

int GBookletFeature::choices(GValueList& list)
{
    int32_t paper = 0;
    model()->documentSettings().getValue(eAttr_PaperSize, paper);
    GSettingsAccess configuration = model()->configurationAccess();
    // Both media must be found; having only 21 or only 22 withholds every choice that needs
    // either.
    const bool bigSheets = configuration.findMedia(21, 0, 600) && configuration.findMedia(22, 0, 600);
    RWWString text;
    GUIResources::loadString(11051, text);
    // The threshold comes from a string resource. Text that does not start with a number gives 0,
    // which drops the choices that need more than 2.
    const long extra = std::strtol(text.toAscii().data(), nullptr, 10);

    list.clear();
    list.append(0);
    if (const GAttributeComposite* table = configuration.findComposite(eAttr_BookletTable)) {
        for (uint32_t i = 0; i < table->entries(); ++i) {
            const GAttribute* child = table->childAt(i);
            // The class is checked first because the cast below does no checking of its own.
            if (child->isA() != ClassID::GBookletComposite) continue;
            const auto* entry = static_cast<const GBookletComposite*>(child);
            if (entry->paperSize() != paper) continue;
            for (uint32_t e = 0; e < entry->entryCount(); ++e) {
                const int16_t choice = entry->entryAt(static_cast<int16_t>(e));
                // An entry of -1 ends the list early, before entryCount is reached.
                if (choice == -1) break;
                // These are the rows with sheet size 21 (2 and 6) or 22 (4 and 8).
                const bool needsBigSheets = choice == 2 || choice == 4 || choice == 6 || choice == 8;
                if (!needsBigSheets || bigSheets) list.append(choice);
            }
            // Only the first composite for the current paper is used.
            return 1;
        }
        // A table without the current paper leaves just choice 0; the fixed rules below apply only
        // when there is no table at all.
        return 1;
    }
    // With paper 1, an extra of 3 and both big media, the list becomes 0, 1, 5, 9, 10, 2, 6.
    if (paper == 1) {
        list.append(1);
        if (extra > 2) {
            list.append(5);
            list.append(9);
            if (bigSheets) list.append(10);
        }
        if (bigSheets) {
            list.append(2);
            list.append(6);
        }
    } else if (paper == 6) {
        list.append(9);
        if (bigSheets) list.append(10);
    } else {
        list.append(3);
        if (extra > 2) list.append(7);
        if (bigSheets) {
            list.append(4);
            list.append(8);
        }
    }
    return 1;
}

uint16_t GBookletFeature::choiceStringID(int16_t choice) { return GStringIdTables::stringIds11032(choice); }
