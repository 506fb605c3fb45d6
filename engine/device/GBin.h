/*
 * Describes one bin as a set of plain values: identity, sheet counts, mode and texts. The
 * MPersistentClass base is given the class itself and its ClassID, and reaches the private
 * saveFields and restoreFields templates as a friend. Apart from the bin number, which has no
 * setter, each field can be changed on its own after construction. The fill level differs from the
 * rest, as its setter can refuse a value and reports whether it did.
 */
#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// An output bin of a paper-handling device: its bin number, a capacity and
// fill level in sheets (-1: unknown), a mode (the page filters order pages
// differently for mode 1) and a display string. Sending it visits no hook.
class GBin : public MPersistentClass<GBin, GAttribute, ClassID::GBin> {
public:
    GBin() = default;
    GBin(const char* name, int16_t binNumber, const int32_t& key);
    GBin(const char* name, int16_t binNumber, int32_t auxiliary1, int32_t auxiliary2, int32_t capacity, int32_t level,
        int32_t mode, int32_t auxiliary3, const int32_t& key);
    // The one constructor that takes the parts of a display string; after the others a caller can
    // supply one through setDisplayString.
    GBin(uint16_t displayId, const char* name, int16_t binNumber, int32_t auxiliary1, int32_t auxiliary2,
        int32_t capacity, int32_t level, int32_t mode, int32_t auxiliary3, const char* displayText,
        const char* displayLibrary, const int32_t& key);
    GBin(const GBin& other) = default;
    GBin& operator=(const GBin& other) = default;

    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 1 without visiting; the changed flag stays.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    const RWCString& name() const { return m_name; }
    int16_t binNumber() const { return m_binNumber; }
    int32_t auxiliary1() const { return m_auxiliary1; }
    int32_t auxiliary2() const { return m_auxiliary2; }
    int32_t capacity() const { return m_capacity; }
    int32_t level() const { return m_level; }
    int32_t mode() const { return m_mode; }
    int32_t auxiliary3() const { return m_auxiliary3; }
    const GDisplayString& displayString() const { return m_displayString; }

    void setName(const RWCString& name) { m_name = name; }
    void setAuxiliary1(int32_t value) { m_auxiliary1 = value; }
    void setAuxiliary2(int32_t value) { m_auxiliary2 = value; }
    // Stored unchecked, and the level is not adjusted to the new capacity.
    void setCapacity(int32_t value) { m_capacity = value; }
    // As the tray's: 1 when stored, 0 when rejected.
    int32_t setLevel(int32_t value, int32_t percent);
    void setMode(int32_t value) { m_mode = value; }
    void setAuxiliary3(int32_t value) { m_auxiliary3 = value; }
    void setDisplayString(const GDisplayString& value) { m_displayString = value; }

    static uint32_t version() { return 2; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_name;
    int16_t m_binNumber = 0;
    int32_t m_auxiliary1 = 0;
    int32_t m_auxiliary2 = 0;
    // Capacity and level start at -1 because 0 would be a real count, such as an empty bin.
    int32_t m_capacity = -1;
    int32_t m_level = -1;
    int32_t m_mode = 0;
    int32_t m_auxiliary3 = 0;
    GDisplayString m_displayString;
};

// Keeps each includer from instantiating the base itself, so exactly one source file must hold the
// matching instantiation definition or linking fails.
extern template class MPersistentClass<GBin, GAttribute, ClassID::GBin>;
