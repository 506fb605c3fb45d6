#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GPaint.h"

#include <memory>

// A solid colour paint; it owns its colour.
class GColorPaint : public MPersistentClass<GColorPaint, GPaint, ClassID::GColorPaint> {
public:
    GColorPaint() = default;
    // Takes ownership of the colour.
    explicit GColorPaint(GColor* color) : m_color(color) { }
    GColorPaint(const GColorPaint& other);
    GColorPaint& operator=(const GColorPaint& other);
    ~GColorPaint() override = default;

    // Hand this paint to the device as its pen or brush colour
    // (setPenColor, setBrushColor) and answer the device's status.
    [[nodiscard]] uint16_t sendAsPen(GVisitor* visitor) override;
    [[nodiscard]] uint16_t sendAsBrush(GVisitor* visitor) override;
    // Equal keys; the colours decide only when both paints have one.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Deletes the colour it had and takes this one (or none).
    virtual void setColor(GColor* color) { m_color.reset(color); }
    virtual GColor* color() const { return m_color.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<GColor> m_color;
};

extern template class MPersistentClass<GColorPaint, GPaint, ClassID::GColorPaint>;
