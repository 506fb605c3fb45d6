#pragma once
#include "engine/device/GEnumAttribute.h"
#include "engine/foundation/GPoint.h"

#include <cstdint>

class GMedia;
class GMediaPoolIterator;

// The forms a printer offers, as the choices of an enumeration: each choice
// is a GMedia. Sending it visits the enumeration hook.
class GMediaPool : public GEnumAttribute {
public:
    GMediaPool() = default;
    explicit GMediaPool(const int32_t& key) : GEnumAttribute(key) { }
    // Shares the media.
    GMediaPool(const GMediaPool& other) = default;
    GMediaPool& operator=(const GMediaPool& other) = default;

    GMediaPool* newSpecies() const override;
    GMediaPool* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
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
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};
