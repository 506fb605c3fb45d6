#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// One paper form as the printer sees it: sheet size, printable area and its
// origin, all in dots at the medium's resolution, with its orientation,
// paper code and names. Sizes are pairs (x: width, y: height); the origin is
// (x: left, y: top). Paper codes: 0 to 0x3FFF device forms; 0x4000 to 17383
// custom sizes; 17384 and 17385 the pool entries with the largest and the
// smallest custom size.
class GMedia : public MPersistentClass<GMedia, GAttribute, ClassID::GMedia> {
public:
    static constexpr int16_t kLargestCustomSize = 17384;
    static constexpr int16_t kSmallestCustomSize = 17385;

    // Key 190, resolution 600 by 600, everything else 0 or empty.
    GMedia();
    // Null texts give empty strings.
    GMedia(const char* name, GPoint paperSize, GPoint printableSize, GPoint printableOrigin, int32_t rotation,
        int16_t mediaCode, uint16_t xResolution, uint16_t yResolution, const int32_t& key, uint16_t tag,
        const char* secondName, const char* thirdName);
    GMedia(const GMedia& other) = default;
    GMedia& operator=(const GMedia& other) = default;

    // Same class and key, and every field equal.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitMedia; the changed flag stays.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    const RWCString& name() const { return m_name; }
    const GPoint& paperSize() const { return m_paperSize; }
    const GPoint& printableSize() const { return m_printableSize; }
    const GPoint& printableOrigin() const { return m_printableOrigin; }
    int32_t rotation() const { return m_rotation; }
    uint16_t xResolution() const { return m_xResolution; }
    uint16_t yResolution() const { return m_yResolution; }
    uint16_t tag() const { return m_tag; }
    const RWCString& secondName() const { return m_secondName; }
    const RWCString& thirdName() const { return m_thirdName; }
    int16_t mediaCode() const { return m_mediaCode; }

    // (left, top, left + printable width, top + printable height); the sums
    // are 16-bit, as are those below.
    void printableRect(GRect& rect) const;
    GPoint printableBottomRight() const;
    // (paper width - printable width - left, paper height - printable
    // height - top).
    GPoint bottomRightMargins() const;

    void setName(const char* name);
    void setThirdName(const char* name);
    void setTag(uint16_t tag) { m_tag = tag; }
    void setMediaCode(int16_t code) { m_mediaCode = code; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_name;
    GPoint m_paperSize;
    GPoint m_printableSize;
    GPoint m_printableOrigin;
    int32_t m_rotation = 0;
    uint16_t m_xResolution = 600;
    uint16_t m_yResolution = 600;
    uint16_t m_tag = 0;
    RWCString m_secondName;
    RWCString m_thirdName;
    int16_t m_mediaCode = 0;
};

// The angle in degrees taken into 0 to 359; negative angles wrap upwards.
int32_t NormalizeAngle(int32_t degrees);

extern template class MPersistentClass<GMedia, GAttribute, ClassID::GMedia>;
