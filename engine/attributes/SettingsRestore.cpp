#include "engine/attributes/SettingsRestore.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Values that settings trees hold beside attributes: numbers, byte blocks,
// strings, capability sets, configurations, resource mappings, associations,
// display strings and plain composites of them.
constexpr RWClassID kValueClasses[] = {
    ClassID::GLocaleInfo,
    ClassID::GBinaryData,
    ClassID::MPersistentComposite,
    ClassID::GConfiguration,
    ClassID::MPersistentAssociation,
    ClassID::MAssociationList,
    ClassID::GPersistableLong,
    ClassID::GPersistableULong,
    ClassID::GDisplayString,
    ClassID::GPMLDescriptor,
    ClassID::GCapabilities,
    ClassID::GResourceMapping,
    ClassID::GResourceMappingList,
    ClassID::GSelectionString,
    ClassID::GPMDVersionInfo,
};

// Settings whose values the printer receives as they stand (extra PJL
// commands): they come only from the driver's own configuration, never from
// settings an application hands in.
constexpr int32_t kRawOutputKeys[] = {eAttr_PjlExtraCommands};

template <class Source>
MPersistentObject* restoreFrom(Source& source)
{
    std::unique_ptr<RWCollectable> object(restrictedRecursiveRestore(source, SettingsRestore::isSettingsClass));
    if (object == nullptr) {
        // A stored nil is no settings either.
        if (source.good()) source.setFail("no settings in the data");
        return nullptr;
    }
    auto* tree = dynamic_cast<MPersistentObject*>(object.get());
    if (tree == nullptr) {
        source.setFail("object of an unexpected class");
        return nullptr;
    }
    for (const int32_t key : kRawOutputKeys) {
        if (tree->key() == key) {
            source.setFail("settings that write raw bytes to the printer");
            return nullptr;
        }
        while (MPersistentObject* dropped = tree->removeByKey(key))
            delete dropped;
    }
    object.release();
    return tree;
}

}  // namespace

bool SettingsRestore::isSettingsClass(const RWCollectable& object)
{
    if (const auto* attribute = dynamic_cast<const GAttribute*>(&object))
        return !attribute->isKindOf(ClassID::GPeripheral);
    if (dynamic_cast<const MPersistentObject*>(&object) == nullptr) return false;
    return std::find(std::begin(kValueClasses), std::end(kValueClasses), object.isA()) != std::end(kValueClasses);
}

MPersistentObject* SettingsRestore::restore(RWvistream& stream) { return restoreFrom(stream); }

MPersistentObject* SettingsRestore::restore(RWFile& file) { return restoreFrom(file); }
