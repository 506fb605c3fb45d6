/*
 * Stands in for a pen where nothing is to be stroked, and inherits GPen's comparison.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GPen.h"

// No stroking. Its paint is null; it shares the pen family.
class GNoPen : public MPersistentClass<GNoPen, GPen, ClassID::GNoPen> {
public:
    GNoPen() : MPersistentClass(0, nullptr, 0) { }
    // The width here is 1 but 0 in the default constructor. The inherited comparison includes
    // width, so the two forms are not equivalent even with equal keys.
    explicit GNoPen(const int32_t& key) : MPersistentClass(1, nullptr, key) { }
    GNoPen(const GNoPen& other) = default;
    GNoPen& operator=(const GNoPen& other) = default;

    RWClassID classID() const override { return ClassID::GPen; }
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GNoPen, GPen, ClassID::GNoPen>;
