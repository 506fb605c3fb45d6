#include "driverui/DevModeSettings.h"

#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentObject.h"

#include <memory>

namespace DevModeSettings {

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
        if (object->isKindOf(ClassID::GConfiguration)) found = child(object, key);
        return found == nullptr;
    });
    return found;
}

bool value(const MPersistentObject* tree, int32_t key, int16_t& out)
{
    const std::optional<int16_t> number = AttributeNumber(child(tree, key));
    if (!number) return false;
    out = *number;
    return true;
}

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

}  // namespace DevModeSettings
