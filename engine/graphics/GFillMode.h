/*
 * Keeps a fill rule as one integer under an attribute key and passes itself to a visitor through
 * sendTo.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GGraphicAttribute.h"

// The rule for filling paths: 0 alternate (even-odd), 1 winding (nonzero),
// 2 not set.
class GFillMode : public MPersistentClass<GFillMode, GGraphicAttribute, ClassID::GFillMode> {
public:
    GFillMode() = default;
    // The mode is stored as given, with no range check, so a value outside 0 to 2 is kept too.
    GFillMode(int32_t mode, const int32_t& key) : MPersistentClass(key), m_mode(mode) { }
    GFillMode(const GFillMode& other) = default;
    GFillMode& operator=(const GFillMode& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Equal modes; keys are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    int32_t mode() const { return m_mode; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // A default-constructed object therefore counts as not set, which differs from alternate (0).
    int32_t m_mode = 2;
};

extern template class MPersistentClass<GFillMode, GGraphicAttribute, ClassID::GFillMode>;
