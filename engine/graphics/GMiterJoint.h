#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GJoint.h"

// A miter join (style 0) with its miter limit; it shares the join family.
class GMiterJoint : public MPersistentClass<GMiterJoint, GJoint, ClassID::GMiterJoint> {
public:
    GMiterJoint() { setStyle(0); }
    GMiterJoint(float miterLimit, const int32_t& key);
    GMiterJoint(const GMiterJoint& other) = default;
    GMiterJoint& operator=(const GMiterJoint& other) = default;

    RWClassID classID() const override { return ClassID::GJoint; }
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;
    float miterLimit() const { return m_miterLimit; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    // The limit is stored as the 32 bits of its IEEE single.
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    float m_miterLimit = 0.0f;
};

extern template class MPersistentClass<GMiterJoint, GJoint, ClassID::GMiterJoint>;
