#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <array>
#include <cstdint>
#include <vector>

// One input unit (its entries hold trays) or output unit (bins) of the
// printer model, built in or optional, installed or not. It comes in one or
// more alternative configurations, its entries, each an attribute composite
// identified by a 16-bit id; the selected entry's trays or bins are the ones
// the printer has.
//
// Entries live in 16 buckets by id modulo 16; "table order", used by every
// walk and by the stored form, is bucket 0 to 15 and, within a bucket, the
// order the entries were added in. The device holds one reference to each
// entry object.
class GPaperHandlingDevice : public MPersistentClass<GPaperHandlingDevice, GAttribute, ClassID::GPaperHandlingDevice> {
public:
    enum Kind : int32_t {
        eKind_Input = 0,
        eKind_Output = 1
    };

    GPaperHandlingDevice() = default;
    // An optional flag of 0 (built in) forces installed to 1.
    GPaperHandlingDevice(const char* name, int32_t kind, int32_t optional, int32_t installed, int32_t detectionRule,
        int32_t entryRule, const int32_t& key);
    GPaperHandlingDevice(uint16_t displayId, const char* name, int32_t kind, int32_t optional, int32_t installed,
        int32_t detectionRule, int32_t entryRule, const char* displayText, const char* displaySecondText,
        const int32_t& key);
    // The same ids in the same table order, sharing the entry objects.
    GPaperHandlingDevice(const GPaperHandlingDevice& other) = default;
    GPaperHandlingDevice& operator=(const GPaperHandlingDevice& other) = default;

    // Same class and key, every field and the entry count; the entry objects
    // are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The selected entry's trays or bins; an empty iterator when no entry
    // has the selected id.
    [[nodiscard]] MIterator* newIterator() const override;
    // Answers 1 without visiting; the changed flag stays.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    RWCString name() const { return m_name; }
    int32_t kind() const { return m_kind; }
    int32_t isOptional() const { return m_optional; }
    int32_t isInstalled() const { return m_installed; }
    uint16_t selectedEntry() const { return m_selected; }
    uint32_t entryCount() const { return m_entryCount; }
    int32_t detectionRule() const { return m_detectionRule; }
    int32_t entryRule() const { return m_entryRule; }
    const GDisplayString& displayString() const { return m_displayString; }

    // A flag of 0 also installs the device. Answers the flag.
    int32_t setOptional(int32_t optional);
    // Only an optional device (flag exactly 1) can be installed or removed:
    // 1 when stored, 0 otherwise.
    int32_t setInstalled(int32_t installed);
    // 1 when an entry with the id exists and is now selected.
    int32_t selectEntry(uint16_t id);
    // Each answers the previous value.
    int32_t setDetectionRule(int32_t rule);
    int32_t setEntryRule(int32_t rule);
    void setDisplayString(const GDisplayString& value) { m_displayString = value; }

    // Takes `object` (one reference) as the entry with the id, replacing an
    // entry with the same id; the first entry added becomes selected. A null
    // object is refused (0): every entry holds an object.
    int32_t addEntry(uint16_t id, MPersistentObject* object);
    // The removed entry's object, the caller's: the object itself when the
    // device held its last reference, otherwise a copy. Null when there is
    // no such entry. Removing the selected entry selects the first remaining
    // one in table order.
    [[nodiscard]] MPersistentObject* removeEntry(uint16_t id);
    // The entry object, still the device's; null when there is none.
    MPersistentObject* entry(uint16_t id) const;
    int32_t hasEntry(uint16_t id) const { return entry(id) != nullptr ? 1 : 0; }
    // Replaces the list's contents by the ids in table order.
    void entryIDs(std::vector<uint16_t>& ids) const;
    // The smallest child count above 0 among the entries (0 for none), the
    // largest, and the selected entry's.
    uint32_t smallestEntrySize() const;
    uint32_t largestEntrySize() const;
    uint32_t selectedEntrySize() const;

    static uint32_t version() { return 2; }

private:
    friend MPersistentClass;
    struct Link {
        uint16_t id;
        GCountedPtr object;
    };
    using Table = std::array<std::vector<Link>, 16>;

    static std::vector<Link>& bucketOf(Table& table, uint16_t id) { return table[id % 16]; }
    // Replaces the object of an existing link in place, or adds a link at
    // the end of its bucket; answers true when a link was added.
    static bool holdIn(Table& table, uint16_t id, MPersistentObject* object);
    template <class Visit>
    void forEachEntry(Visit visit) const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_name;
    int32_t m_kind = eKind_Input;
    int32_t m_optional = 1;
    int32_t m_installed = 0;
    uint16_t m_selected = 0;
    Table m_table;
    uint32_t m_entryCount = 0;
    int32_t m_detectionRule = 0;
    int32_t m_entryRule = 0;
    GDisplayString m_displayString;
};

extern template class MPersistentClass<GPaperHandlingDevice, GAttribute, ClassID::GPaperHandlingDevice>;
