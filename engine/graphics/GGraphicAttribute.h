#pragma once
#include "engine/device/GAttribute.h"

#include <cstdint>

// Base of the graphic attributes (pens, brushes, caps, joins, clips, fill
// mode, raster operation, halftone, colour map). Interchangeable classes
// answer one family ID from classID, so a state keeps one of a family per
// key.
class GGraphicAttribute : public GAttribute {
public:
    GGraphicAttribute() = default;
    explicit GGraphicAttribute(const int32_t& key) : GAttribute(key) { }
    GGraphicAttribute(const GGraphicAttribute& other) = default;
    GGraphicAttribute& operator=(const GGraphicAttribute& other) = default;

    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    // Keys equal; subclasses compare isA before calling it.
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};
