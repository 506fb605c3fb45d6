#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// A paper size the user defined: a paper code, a name, and a width and
// height in one of four units, with exact conversions between the units.
// Sending it visits no hook.
class GCustomMediaSize : public MPersistentClass<GCustomMediaSize, GAttribute, ClassID::GCustomMediaSize> {
public:
    enum Unit : int32_t {
        eUnit_HundredthInch = 0,
        eUnit_Millimetre = 1,
        eUnit_TenThousandthInch = 2,
        eUnit_Micrometre = 3,
    };
    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    GCustomMediaSize() = default;
    explicit GCustomMediaSize(const int32_t& key) : MPersistentClass(key) { }
    GCustomMediaSize(
        int16_t id, const RWCString& name, int32_t unit, uint32_t width, uint32_t height, const int32_t& key);
    // From device values: the size in dots at the given resolutions, taken
    // to 1/100 inch (truncated) and then converted to `unit`. A resolution of
    // 0 gives a size of 0 on that side.
    GCustomMediaSize(int16_t id, const RWCString& name, uint32_t xDpi, uint32_t yDpi, int32_t unit, uint32_t widthDots,
        uint32_t heightDots, const int32_t& key);
    GCustomMediaSize(const GCustomMediaSize& other) = default;
    GCustomMediaSize& operator=(const GCustomMediaSize& other) = default;

    // Same class, key, ID and name; equal sizes in one unit, or equal sizes
    // in micrometres across units.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 0 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    int16_t id() const { return m_id; }
    const RWCString& name() const { return m_name; }
    int32_t unit() const { return m_unit; }
    // Width and height in the stored unit.
    Size size() const { return m_size; }
    void setID(int16_t id) { m_id = id; }
    void setName(const RWCString& name) { m_name = name; }
    // Stored as given, in the current unit.
    void setSize(uint32_t width, uint32_t height) { m_size = {width, height}; }
    void setSize(Size size) { m_size = size; }
    // Stored as given, without conversion.
    void setUnitAndSize(int32_t unit, uint32_t width, uint32_t height);
    void setUnitAndSize(int32_t unit, Size size) { setUnitAndSize(unit, size.width, size.height); }
    // Converts the stored size to `unit`.
    void setUnit(int32_t unit);
    Size sizeIn(int32_t unit) const;
    // The size in 1/10000 inch scaled to the resolutions (truncated).
    Size sizeInDots(uint32_t xDpi, uint32_t yDpi) const;

    // Each side is the exact product of the value and the ratio of the
    // units, rounded to nearest with halves up. An unknown unit on either
    // side leaves the values unchanged.
    static Size convert(int32_t from, int32_t to, Size size);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_id = 0;
    RWCString m_name;
    int32_t m_unit = eUnit_HundredthInch;
    Size m_size;
};

extern template class MPersistentClass<GCustomMediaSize, GAttribute, ClassID::GCustomMediaSize>;
