#pragma once
#include "engine/attributes/GEnumAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GMedia;
class GMediaPoolIterator;

// The forms a printer offers, as the choices of an enumeration: each choice
// is a GMedia. Sending it visits the enumeration hook.
class GMediaPool : public MPersistentClass<GMediaPool, GEnumAttribute, ClassID::GMediaPool> {
public:
    GMediaPool() = default;
    explicit GMediaPool(const int32_t& key) : MPersistentClass(key) { }
    // Shares the media.
    GMediaPool(const GMediaPool& other) = default;
    GMediaPool& operator=(const GMediaPool& other) = default;

    bool isEquivalent(const MPersistentObject* other) const override;

    // A new iterator, the caller's, over the media with this rotation and
    // these resolutions whose paper size lies within the bounds (included).
    [[nodiscard]] GMediaPoolIterator* matchIterator(
        int32_t rotation, uint16_t xResolution, uint16_t yResolution, GPoint minimumSize, GPoint maximumSize) const;
    [[nodiscard]] GMediaPoolIterator* matchIterator(
        int32_t rotation, uint16_t resolution, GPoint minimumSize, GPoint maximumSize) const;
    // The first medium with this paper code, rotation and resolutions; the
    // pool keeps it (callers copy it). Null when there is none.
    GMedia* findMedia(int16_t mediaCode, int32_t rotation, uint16_t xResolution, uint16_t yResolution) const;
    GMedia* findMedia(int16_t mediaCode, int32_t rotation, uint16_t resolution) const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GMediaPool, GEnumAttribute, ClassID::GMediaPool>;
