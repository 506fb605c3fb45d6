/*
 * Looks up, reads and writes attributes in settings and configuration trees by key, and copies
 * document values into the groups of a tree. Most lookups go through child, which walks the direct
 * children with forEachChild and goes deeper only into nested configurations. The typed readers
 * and writers rest on it and answer false or null when the key is missing or the attribute has
 * another class. The attributes handed out still belong to their tree, so callers only borrow
 * them.
 */
#include "driverui/DevModeSettings.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentObject.h"

#include <array>
#include <iterator>
#include <memory>

namespace DevModeSettings {

namespace {

// The value attributes of the document view and the job group that reads
// each of them.
struct JobGroupOf {
    int32_t key;
    int32_t group;
};
// The position of an entry counts: copyDocumentValuesIntoGroups keeps the value found for entry i
// in slot i of an array sized from this table. Another value to copy needs only another line here.
constexpr JobGroupOf kJobGroups[] = {
    {eAttr_Orientation, eAttr_DocumentSettings},
    {eAttr_PaperSize, eAttr_DocumentSettings},
    {eAttr_Resolution, eAttr_DocumentSettings},
    {eAttr_Duplex, eAttr_DocumentSettings},
    {eAttr_NupSettings, eAttr_DocumentSettings},
    {eAttr_ScalePercent, eAttr_DocumentSettings},
    {eAttr_FitToSize, eAttr_DocumentSettings},
    {eAttr_FitToSizeMode, eAttr_DocumentSettings},
    {eAttr_FitToSizePaperSize, eAttr_DocumentSettings},
    {eAttr_ReversePageOrder, eAttr_DocumentSettings},
    {eAttr_MediaPoolSelect711, eAttr_DocumentSettings},
    {eAttr_MarginAdjustedMedia, eAttr_DocumentSettings},
    {eAttr_GrayscaleOutput, eAttr_DocumentSettings},
    {eAttr_PclPrintQuality, eAttr_DocumentSettings},
    {eAttr_Copies, eAttr_JobSettings},
    {eAttr_Collate, eAttr_JobSettings},
    {eAttr_ColorMode, eAttr_JobSettings},
    {eAttr_PaperSource, eAttr_JobSettings},
    {eAttr_MediaTypeName, eAttr_JobSettings},
    {eAttr_SeparateAlternatePages, eAttr_JobSettings},
    {eAttr_AlternatePaperSource, eAttr_JobSettings},
    {eAttr_AlternateMediaTypeName, eAttr_JobSettings},
};
// The copying step takes a group other than the document group to be the job group, so a wrong key
// here would send the value to the job unnoticed.
static_assert(
    [] {
        for (const JobGroupOf& each : kJobGroups)
            if (each.group != eAttr_DocumentSettings && each.group != eAttr_JobSettings) return false;
        return true;
    }(),
    "a value goes into the document group or the job group");

}  // namespace

MPersistentObject* directChild(const MPersistentObject& tree, int32_t key)
{
    // The iterator stands before the first child, so it is advanced before its key is read. With
    // duplicate keys the first child wins, because the loop tests found before it advances again.
    MPersistentObject* found = nullptr;
    std::unique_ptr<MIterator> children(tree.newIterator());
    while (children && found == nullptr && ++*children)
        if (children->key() != nullptr && children->key()->key() == key) found = children->key();
    return found;
}

// A null tree or one that is not a composite gives no calls at all. Null children are skipped
// without ending the walk.
void forEachChild(const MPersistentObject* tree, const std::function<bool(MPersistentObject*)>& visit)
{
    if (tree == nullptr || !tree->isComposite()) return;
    std::unique_ptr<MIterator> it(tree->newIterator());
    if (!it) return;
    while (++*it)
        if (MPersistentObject* object = it->key(); object != nullptr && !visit(object)) return;
}

MPersistentObject* child(const MPersistentObject* tree, int32_t key)
{
    MPersistentObject* found = nullptr;
    forEachChild(tree, [&](MPersistentObject* object) {
        if (object->key() != key) return true;
        found = object;
        return false;
    });
    if (found != nullptr || tree == nullptr || !tree->isKindOf(ClassID::GConfiguration)) return found;
    // A printer's configuration holds its own configuration and its links'
    // ones: their entries are the printer's, looked for in that order.
    forEachChild(tree, [&](MPersistentObject* object) {
        // The search recurses, so a configuration nested inside the first one is searched before
        // the second one beside it.
        if (object->isKindOf(ClassID::GConfiguration)) found = child(object, key);
        return found == nullptr;
    });
    return found;
}

// On false, out keeps what the caller put there, so a default can be loaded beforehand.
bool value(const MPersistentObject* tree, int32_t key, int16_t& out)
{
    const std::optional<int16_t> number = AttributeNumber(child(tree, key));
    if (!number) return false;
    out = *number;
    return true;
}

// Changes an attribute that is already there and does not insert one; a caller that needs the key
// to exist has to act on false, as copyDocumentValuesIntoGroups does for grey output.
bool setValue(MPersistentObject* tree, int32_t key, int16_t value)
{
    auto* attribute = dynamic_cast<GValueAttribute*>(child(tree, key));
    if (attribute == nullptr) return false;
    attribute->setValue(value);
    return true;
}

bool text(const MPersistentObject* tree, int32_t key, RWCString& out)
{
    const RWCString* held = SettingText(child(tree, key));
    if (held == nullptr) return false;
    out = *held;
    return true;
}

bool setText(MPersistentObject* tree, int32_t key, const RWCString& value)
{
    auto* attribute = dynamic_cast<GStringAttribute*>(child(tree, key));
    if (attribute == nullptr) return false;
    attribute->setValue(value);
    return true;
}

GRangeAttribute* range(const MPersistentObject* tree, int32_t key)
{
    return dynamic_cast<GRangeAttribute*>(child(tree, key));
}

void removeEverywhere(MPersistentObject* tree, int32_t key)
{
    if (tree == nullptr || !tree->isComposite()) return;
    // Each removal hands over the attribute (or its own copy when shared).
    while (MPersistentObject* removed = tree->removeByKey(key))
        delete removed;
}

void copyDocumentValuesIntoGroups(MPersistentObject& tree)
{
    // One walk of the tree's direct children finds the values and the two
    // groups (the first child of each key, as directChild finds it); copying
    // into a group leaves the tree's own children as they are.
    constexpr size_t kValues = std::size(kJobGroups);
    // These are borrowed pointers into the tree, null where it has no such child.
    std::array<const MPersistentObject*, kValues> values {};
    MPersistentObject* document = nullptr;
    MPersistentObject* job = nullptr;
    std::unique_ptr<MIterator> children(tree.newIterator());
    while (children && ++*children) {
        MPersistentObject* child = children->key();
        if (child == nullptr) continue;
        const int32_t key = child->key();
        if (key == eAttr_DocumentSettings && document == nullptr) document = child;
        if (key == eAttr_JobSettings && job == nullptr) job = child;
        for (size_t i = 0; i < kValues; ++i)
            if (kJobGroups[i].key == key && values[i] == nullptr) values[i] = child;
    }
    for (size_t i = 0; i < kValues; ++i) {
        const MPersistentObject* value = values[i];
        MPersistentObject* group = kJobGroups[i].group == eAttr_DocumentSettings ? document : job;
        if (value == nullptr || group == nullptr) continue;
        // When the group has nothing to replace, it gets a deep copy, so the tree and its group do
        // not share one object.
        if (group->replaceByKey(kJobGroups[i].key, value) == 0) group->insert(value->deepCopy());
    }
    // A black-and-white printer prints grey whatever the document asks: its
    // generator would otherwise send colour it cannot print.
    int16_t blackAndWhite = 0;
    if (document == nullptr || !value(SettingsTree::printerOptions(&tree), eAttr_BlackAndWhiteOnly, blackAndWhite) ||
        blackAndWhite != 1)
        return;
    // Setting also fails when the key is held by a child of another class. That child is removed
    // first, or the group would hold the key twice; if there was none, deleting null does nothing.
    if (!setValue(document, eAttr_GrayscaleOutput, 1)) {
        delete document->removeByKey(eAttr_GrayscaleOutput);
        document->insert(new GValueAttribute(1, eAttr_GrayscaleOutput));
    }
}

}  // namespace DevModeSettings
