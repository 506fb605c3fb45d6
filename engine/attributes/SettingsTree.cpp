/*
 * Finds the groups and settings of a settings tree by key, and creates the watermark groups when
 * they are missing. The accessors build on each other: a group is looked up first and the key is
 * then searched inside it, with null passing through each step, so an absent group reads like an
 * absent setting. Yes-or-no questions about the printer put a default in place of a missing
 * number.
 */
#include "engine/attributes/SettingsTree.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/foundation/MIterator.h"

#include <memory>

namespace SettingsTree {

namespace {

constexpr int16_t kNoWatermark = 2;

// Null when the key is missing or its entry is not a composite. A null tree is accepted, which
// lets callers nest these lookups.
GAttributeComposite* groupIn(const MPersistentObject* tree, int32_t key)
{
    return dynamic_cast<GAttributeComposite*>(SettingEntry(tree, key));
}

// A direct child of the tree with the key; null when it has none.
MPersistentObject* directChild(const MPersistentObject* tree, int32_t key)
{
    if (tree == nullptr || !tree->isComposite()) return nullptr;
    std::unique_ptr<MIterator> children(tree->newIterator());
    // The iterator is advanced before its first key is read, so the loop must step first. The
    // children themselves stay with the tree; only the iterator is freed here.
    while (children && ++*children)
        if (MPersistentObject* child = children->key(); child != nullptr && child->key() == key) return child;
    return nullptr;
}

constexpr int32_t kWatermarkChoice[] = {eAttr_JobSettings, eAttr_WatermarkChoice};
constexpr int32_t kPrinterOptions[] = {eAttr_PrinterOptions};
constexpr int32_t kStoredDefinitions[] = {eAttr_StoredDefinitions};

struct Placement {
    int32_t key;
    std::span<const int32_t> groups;
};
// The spans refer to the constant arrays above, which last as long as the program, so placeOf can
// hand them out freely. Groups are listed from the root downwards.
constexpr Placement kPlacements[] = {
    {eAttr_Copies, {}},
    {eAttr_PclPrintQuality, {}},
    {eAttr_CollationAvailable, kPrinterOptions},
    {eAttr_WatermarkPages, kWatermarkChoice},
    {eAttr_WatermarkKind, kWatermarkChoice},
    {eAttr_WatermarkName, kWatermarkChoice},
    {eAttr_WatermarkList, kStoredDefinitions},
};

const GRangeAttribute* rangeIn(const MPersistentObject* configuration, int32_t key)
{
    return dynamic_cast<const GRangeAttribute*>(SettingEntry(configuration, key));
}

}  // namespace

// An empty span and no value differ: eAttr_Copies gives a present but empty path,
// eAttr_WatermarkName gives JobSettings then WatermarkChoice, and eAttr_DuplexUnitInstalled gives
// nothing. Test the optional, not the length of the path.
std::optional<std::span<const int32_t>> placeOf(int32_t key)
{
    for (const Placement& placement : kPlacements)
        if (placement.key == key) return placement.groups;
    return std::nullopt;
}

GAttributeComposite* jobSettings(const MPersistentObject* tree) { return groupIn(tree, eAttr_JobSettings); }

GAttributeComposite* printerOptions(const MPersistentObject* tree)
{
    // The const_cast matches the mutable pointers the other lookups give from a const tree.
    if (tree != nullptr && tree->key() == eAttr_PrinterOptions)
        if (auto* self = dynamic_cast<const GAttributeComposite*>(tree)) return const_cast<GAttributeComposite*>(self);
    return groupIn(tree, eAttr_PrinterOptions);
}

GAttributeComposite* storedDefinitions(const MPersistentObject* tree) { return groupIn(tree, eAttr_StoredDefinitions); }

GAttributeComposite* watermarkChoice(const MPersistentObject* tree)
{
    // The choice is searched for only below the job group; one elsewhere in the tree does not
    // count.
    return groupIn(jobSettings(tree), eAttr_WatermarkChoice);
}

GAttributeComposite* ensureWatermarkChoice(GAttributeComposite& tree)
{
    GAttributeComposite* job = jobSettings(&tree);
    if (job == nullptr) {
        job = new GAttributeComposite(eAttr_JobSettings);
        tree.insert(job);
    }
    // An existing choice is returned as it is, without filling in entries it lacks.
    if (GAttributeComposite* choice = groupIn(job, eAttr_WatermarkChoice)) return choice;
    auto* choice = new GAttributeComposite(eAttr_WatermarkChoice);
    // The value 2 keeps the new group from printing a watermark, although the kind below is 0, the
    // one that is drawn.
    choice->insert(new GValueAttribute(kNoWatermark, eAttr_WatermarkPages));
    choice->insert(new GValueAttribute(0, eAttr_WatermarkKind));
    choice->insert(new GStringAttribute(RWCString(), eAttr_WatermarkName));
    job->insert(choice);
    return choice;
}

GAttributeComposite* watermarkList(const MPersistentObject* tree)
{
    return groupIn(storedDefinitions(tree), eAttr_WatermarkList);
}

GAttributeComposite* ensureWatermarkList(GAttributeComposite& tree)
{
    GAttributeComposite* stored = storedDefinitions(&tree);
    if (stored == nullptr) {
        stored = new GAttributeComposite(eAttr_StoredDefinitions);
        tree.insert(stored);
    }
    if (GAttributeComposite* list = groupIn(stored, eAttr_WatermarkList)) return list;
    auto* list = new GAttributeComposite(eAttr_WatermarkList);
    stored->insert(list);
    return list;
}

const GAttributeComposite* watermarkDefinition(const MPersistentObject* tree, const RWCString& name)
{
    const GAttributeComposite* list = watermarkList(tree);
    if (list == nullptr) return nullptr;
    // The first definition with the name wins. A child that is not a composite becomes null in the
    // cast, gives no text and is passed over.
    for (uint32_t i = 0; i < list->entries(); ++i) {
        const auto* definition = dynamic_cast<const GAttributeComposite*>(list->childAt(i));
        const RWCString* own = SettingTextIn(definition, eAttr_WatermarkDefinitionName);
        if (own != nullptr && *own == name) return definition;
    }
    return nullptr;
}

std::optional<int16_t> collationAvailable(const MPersistentObject* tree)
{
    return AttributeNumber(SettingEntry(printerOptions(tree), eAttr_CollationAvailable));
}

std::optional<int16_t> documentCopies(const MPersistentObject* tree)
{
    // Only the root's own children are tried first, because a search by key also goes deeper and
    // could return the job group's copy. With 3 at the root and 1 in JobSettings the answer is 3;
    // without a number at the root it is 1.
    if (const std::optional<int16_t> own = AttributeNumber(directChild(tree, eAttr_Copies))) return own;
    return AttributeNumber(SettingEntry(jobSettings(tree), eAttr_Copies));
}

const GRangeAttribute* scaleRange(const MPersistentObject* configuration)
{
    return rangeIn(configuration, eAttr_ScaleRange);
}

const GRangeAttribute* copiesRange(const MPersistentObject* configuration)
{
    return rangeIn(configuration, eAttr_CopiesRange);
}

std::optional<int16_t> colourCapability(const MPersistentObject* configuration)
{
    return AttributeNumber(SettingEntry(configuration, eAttr_ConfigValue339));
}

bool readFromConfiguration(int32_t key)
{
    // Keep this list in step with scaleRange, copiesRange and colourCapability.
    return key == eAttr_ScaleRange || key == eAttr_CopiesRange || key == eAttr_ConfigValue339;
}

bool duplexUnitInstalled(const MPersistentObject* tree)
{
    // Only a stored 0 means there is no unit; a missing group or entry counts as 1.
    return AttributeNumber(SettingEntry(printerOptions(tree), eAttr_DuplexUnitInstalled)).value_or(1) != 0;
}

int16_t backSidePrinting(const MPersistentObject* tree)
{
    return AttributeNumber(SettingEntry(printerOptions(tree), eAttr_PrintOnBackSide)).value_or(0);
}

bool printsBacksByHand(const MPersistentObject* tree)
{
    // Duplex 1, PrintOnBackSide 1 and DuplexUnitInstalled 0 give true. Without a
    // DuplexUnitInstalled entry the same tree gives false, as the unit is then taken to be there.
    // A tree without PrinterOptions also gives false, since the back side setting falls to 0.
    return AttributeNumber(SettingEntry(tree, eAttr_Duplex)).value_or(0) != 0 && backSidePrinting(tree) != 0 &&
        !duplexUnitInstalled(tree);
}

}  // namespace SettingsTree
