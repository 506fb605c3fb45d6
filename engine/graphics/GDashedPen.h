#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GPen.h"

#include <cstdint>
#include <memory>

// A pen with a dash pattern: dash lengths in device units and the phase the
// pattern starts at. It shares the pen family.
class GDashedPen : public MPersistentClass<GDashedPen, GPen, ClassID::GDashedPen> {
public:
    GDashedPen() : MPersistentClass(0, nullptr, 0) { }
    // Takes ownership of `dashes` (allocated with new[]); a null array makes
    // the count 0.
    GDashedPen(
        int16_t* dashes, uint32_t dashCount, int16_t width, GPaint* paint, int16_t dashOffset, const int32_t& key);
    GDashedPen(const GDashedPen& other);
    GDashedPen& operator=(const GDashedPen& other);
    ~GDashedPen() override = default;

    RWClassID classID() const override { return ClassID::GPen; }
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;

    const int16_t* dashes() const { return m_dashes.get(); }
    uint32_t dashCount() const { return m_dashCount; }
    int16_t dashOffset() const { return m_dashOffset; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    void copyDashes(const GDashedPen& other);

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<int16_t[]> m_dashes;
    uint32_t m_dashCount = 0;
    int16_t m_dashOffset = 0;
};

extern template class MPersistentClass<GDashedPen, GPen, ClassID::GDashedPen>;
