#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicAttribute.h"
#include "engine/graphics/GPaint.h"

#include <cstdint>

// How lines are stroked: a width in device units and a shared paint (or
// none).
class GPen : public MPersistentClass<GPen, GGraphicAttribute, ClassID::GPen> {
public:
    GPen() = default;
    GPen(int16_t width, GPaint* paint, const int32_t& key) : MPersistentClass(key), m_width(width), m_paint(paint) { }
    GPen(const GPen& other) = default;
    GPen& operator=(const GPen& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Equal keys, widths and paints (both null, or equivalent).
    bool isEquivalent(const MPersistentObject* other) const override;

    virtual int16_t setWidth(int16_t width) { return m_width = width; }
    // The new paint gains a reference, the old one is released; null clears.
    virtual void setPaint(GPaint* paint);
    virtual int16_t width() const { return m_width; }
    virtual GPaint* paint() const { return m_paint.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_width = 1;
    MHandle<GPaint> m_paint;
};

extern template class MPersistentClass<GPen, GGraphicAttribute, ClassID::GPen>;
