/*
 * Declares an attribute whose style is set at construction and later changes only by assignment or
 * restoring.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GGraphicAttribute.h"

// The line cap: 0 round, 1 square, 2 butt.
class GCap : public MPersistentClass<GCap, GGraphicAttribute, ClassID::GCap> {
public:
    GCap() = default;
    // The style is stored as given, without a range check.
    GCap(int32_t style, const int32_t& key) : MPersistentClass(key), m_style(style) { }
    GCap(const GCap& other) = default;
    GCap& operator=(const GCap& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;
    virtual int32_t style() const { return m_style; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // A default-constructed cap is therefore square.
    int32_t m_style = 1;
};

// Keeps including files from instantiating the base themselves; GCap.cpp does it, where the field
// templates have bodies.
extern template class MPersistentClass<GCap, GGraphicAttribute, ClassID::GCap>;
