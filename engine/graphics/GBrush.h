#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicAttribute.h"
#include "engine/graphics/GPaint.h"

// The attribute for filling areas: a shared paint, or none.
class GBrush : public MPersistentClass<GBrush, GGraphicAttribute, ClassID::GBrush> {
public:
    GBrush() = default;
    GBrush(GPaint* paint, const int32_t& key) : MPersistentClass(key), m_paint(paint) { }
    GBrush(const GBrush& other) = default;
    GBrush& operator=(const GBrush& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;

    // The new paint gains a reference, the old one is released; null clears.
    virtual void setPaint(GPaint* paint);
    virtual GPaint* paint() const { return m_paint.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    MHandle<GPaint> m_paint;
};

extern template class MPersistentClass<GBrush, GGraphicAttribute, ClassID::GBrush>;
