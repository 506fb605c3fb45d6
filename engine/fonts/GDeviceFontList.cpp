/*
 * Holds printer fonts in order and looks them up by index, by a caller's predicate or through two
 * optional mapping tables. Descriptions and tables are owned through unique_ptr, so copying a list
 * copies them in depth, while assignment and restoring first build complete replacements and then
 * move them in. Pointers answered by findIf and the mapping lookups point into this storage and
 * end with it.
 */
#include "engine/fonts/GDeviceFontList.h"

#include "engine/attributes/GStringAttribute.h"
#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GDeviceFontList);

std::unique_ptr<MAssociationList> copyOf(const std::unique_ptr<MAssociationList>& table)
{
    if (table == nullptr) return nullptr;
    return std::unique_ptr<MAssociationList>(static_cast<MAssociationList*>(table->deepCopy()));
}

// A missing table, a key without an entry and an entry that is not a GStringAttribute all answer
// null.
const char* mappingIn(const std::unique_ptr<MAssociationList>& table, uint32_t key)
{
    if (table == nullptr) return nullptr;
    const GPersistableULong keyObject(key);
    const auto* text = dynamic_cast<const GStringAttribute*>(table->valueFor(&keyObject));
    return text != nullptr ? text->value().data() : nullptr;
}

// One owned object of class T, or null for a stored nil; `ok` turns false
// when the source failed or held another class.
template <class T, class Source>
std::unique_ptr<T> restoreOwned(Source& source, bool& ok)
{
    // The filter lets dynamic_cast decide on the class, which is what the static_cast below relies
    // on.
    RWCollectable* object = tryRecursiveRestore(
        source, [](const RWCollectable& c) { return dynamic_cast<const T*>(&c) != nullptr; }, eRestoreUse_Owned);
    ok = source.good();
    return std::unique_ptr<T>(static_cast<T*>(object));
}

}  // namespace

GDeviceFontList::GDeviceFontList(const GDeviceFontList& other)
    : MPersistentClass(other),
      m_storageValue(other.m_storageValue),
      m_mappingsById(copyOf(other.m_mappingsById)),
      m_mappingsByKey(copyOf(other.m_mappingsByKey))
{
    for (const auto& description : other.m_descriptions)
        append(*description);
}

GDeviceFontList& GDeviceFontList::operator=(const GDeviceFontList& other)
{
    if (this == &other) return *this;
    // The copies are made before this list changes, so an allocation failure in them leaves it
    // intact.
    GDeviceFontList copied(other);
    MPersistentClass::operator=(other);
    m_descriptions = std::move(copied.m_descriptions);
    m_storageValue = other.m_storageValue;
    m_mappingsById = std::move(copied.m_mappingsById);
    m_mappingsByKey = std::move(copied.m_mappingsByKey);
    return *this;
}

GDeviceFontList::~GDeviceFontList() = default;

void GDeviceFontList::append(const GDeviceFontDescription& description)
{
    m_descriptions.push_back(std::make_unique<GDeviceFontDescription>(description));
}

uint32_t GDeviceFontList::entries() const { return static_cast<uint32_t>(m_descriptions.size()); }

int GDeviceFontList::at(uint32_t index, GDeviceFontDescription& description) const
{
    if (index >= m_descriptions.size()) return 0;
    description = *m_descriptions[index];
    return 1;
}

int GDeviceFontList::findIf(Predicate predicate, void* userData, const GDeviceFontDescription*& found) const
{
    for (const auto& description : m_descriptions) {
        if (predicate(*description, userData) != 0) {
            // The pointer stays valid across append, since a growing vector moves the unique_ptrs
            // and not the descriptions; clear, assignment and restoring end it.
            found = description.get();
            return 1;
        }
    }
    return 0;
}

const char* GDeviceFontList::mappingById(uint16_t id) const { return mappingIn(m_mappingsById, id); }

const char* GDeviceFontList::mappingByKey(uint32_t key) const { return mappingIn(m_mappingsByKey, key); }

// The table must be one that delete may free. Null is accepted and leaves mappingById answering
// null.
void GDeviceFontList::setMappingsById(MAssociationList* table) { m_mappingsById.reset(table); }

void GDeviceFontList::setMappingsByKey(MAssociationList* table) { m_mappingsByKey.reset(table); }

void GDeviceFontList::clear()
{
    // The key is not touched, so the emptied list still answers to it in a composite.
    m_descriptions.clear();
    m_mappingsById.reset();
    m_mappingsByKey.reset();
    m_storageValue = 0;
}

template <class Sink>
void GDeviceFontList::saveFields(Sink& sink) const
{
    sink << version() << entries();
    for (const auto& description : m_descriptions)
        sink << description.get();
    sink << m_storageValue << m_mappingsById.get() << m_mappingsByKey.get();
}

template <class Source>
void GDeviceFontList::restoreFields(Source& source)
{
    uint32_t stored = 0, count = 0;
    source >> stored;
    // Versions newer than the one this class writes are refused, because their layout is not known
    // here.
    if (!source.good() || stored == 0 || stored > version()) return;
    source >> count;
    if (!source.good() || !source.checkCount(count)) return;
    bool ok = true;
    std::vector<std::unique_ptr<GDeviceFontDescription>> descriptions;
    for (uint32_t i = 0; i < count && ok; ++i) {
        descriptions.push_back(restoreOwned<GDeviceFontDescription>(source, ok));
        // A stored nil is refused: at, findIf and the copy constructor dereference each entry
        // without a test.
        if (ok && descriptions.back() == nullptr) ok = false;
    }
    uint32_t storageValue = 0;
    // Version 2 data has a storage value but no tables, so both stay null; version 1 data leaves
    // the value 0 as well.
    if (ok && stored >= 2) source >> storageValue;
    std::unique_ptr<MAssociationList> byId, byKey;
    if (ok && stored >= 3) byId = restoreOwned<MAssociationList>(source, ok);
    if (ok && stored >= 3) byKey = restoreOwned<MAssociationList>(source, ok);
    if (!ok || !source.good()) return;
    m_descriptions = std::move(descriptions);
    m_storageValue = storageValue;
    m_mappingsById = std::move(byId);
    m_mappingsByKey = std::move(byKey);
}

template class MPersistentClass<GDeviceFontList, MPersistentObject, ClassID::GDeviceFontList>;
