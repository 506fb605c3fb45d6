#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GGraphicAttribute.h"

// The line join: 0 miter (a GMiterJoint only), 1 round, 2 bevel, 3 none.
class GJoint : public MPersistentClass<GJoint, GGraphicAttribute, ClassID::GJoint> {
public:
    GJoint() = default;
    // A style of 0 is stored as 3: a plain join has no miter limit.
    GJoint(int32_t style, const int32_t& key) : MPersistentClass(key), m_style(style == 0 ? 3 : style) { }
    GJoint(const GJoint& other) = default;
    GJoint& operator=(const GJoint& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;
    // Stores the style as given.
    virtual void setStyle(int32_t style) { m_style = style; }
    virtual int32_t style() const { return m_style; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_style = 3;
};

extern template class MPersistentClass<GJoint, GGraphicAttribute, ClassID::GJoint>;
