#pragma once
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>
#include <memory>
#include <vector>

// The printer-resident fonts of one font storage, keyed by the storage's
// attribute key, with the storage's value and two optional tables of
// character mappings (GPersistableULong keys to GStringAttribute texts), one
// by mapping ID and one by key. The list owns copies of its descriptions and
// its tables.
//
// Stored form after the root part: version word 3, the number of
// descriptions (32 bits), each description as an object, the storage value
// (32 bits), then the two tables as nullable objects. Versions 1 (without the
// storage value and tables) and 2 (without the tables) are read too.
class GDeviceFontList : public MPersistentClass<GDeviceFontList, MPersistentObject, ClassID::GDeviceFontList> {
public:
    using Predicate = int (*)(const GDeviceFontDescription& description, void* userData);

    GDeviceFontList() = default;
    explicit GDeviceFontList(const int32_t& key) : MPersistentClass(key) { }
    GDeviceFontList(const GDeviceFontList& other);
    GDeviceFontList& operator=(const GDeviceFontList& other);
    ~GDeviceFontList() override;

    // Adds a copy at the end.
    void append(const GDeviceFontDescription& description);
    uint32_t entries() const override;
    // Copies description `index` into `description` and answers 1; 0, with
    // `description` unchanged, when the index is not below entries.
    int at(uint32_t index, GDeviceFontDescription& description) const;
    // The first description for which `predicate` answers non-zero goes to
    // `found` (a pointer into the list) and the answer is 1; else 0.
    int findIf(Predicate predicate, void* userData, const GDeviceFontDescription*& found) const;
    uint32_t storageValue() const { return m_storageValue; }
    void setStorageValue(uint32_t value) { m_storageValue = value; }
    // The mapping text for an ID or key; null when the table or the entry is
    // missing. The text belongs to the list.
    const char* mappingById(uint16_t id) const;
    const char* mappingByKey(uint32_t key) const;
    // Take the table over, deleting the previous one.
    void setMappingsById(MAssociationList* table);
    void setMappingsByKey(MAssociationList* table);
    // Deletes every description and both tables; the storage value becomes 0.
    void clear() override;

    static uint32_t version() { return 3; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::vector<std::unique_ptr<GDeviceFontDescription>> m_descriptions;
    uint32_t m_storageValue = 0;
    std::unique_ptr<MAssociationList> m_mappingsById;
    std::unique_ptr<MAssociationList> m_mappingsByKey;
};

extern template class MPersistentClass<GDeviceFontList, MPersistentObject, ClassID::GDeviceFontList>;
