#pragma once
#include "engine/graphics/GGraphicAttribute.h"

#include <cstdint>

// Stand-ins for the graphic attribute classes: a class ID of their own and
// a family ID shared by the interchangeable ones, a value that decides
// equivalence, and a count of live instances to catch leaks and double
// deletes.
template <RWClassID kID, RWClassID kFamily>
class TestGraphic : public GGraphicAttribute {
public:
    explicit TestGraphic(const int32_t& key = 0, int value = 0) : GGraphicAttribute(key), value(value) { ++alive; }
    TestGraphic(const TestGraphic& other) : GGraphicAttribute(other), value(other.value) { ++alive; }
    ~TestGraphic() override { --alive; }

    TestGraphic* newSpecies() const override { return new TestGraphic; }
    TestGraphic* copy() const override { return new TestGraphic(*this); }
    RWClassID isA() const override { return kID; }
    RWClassID classID() const override { return kFamily; }
    bool isEquivalent(const MPersistentObject* other) const override
    {
        const auto* same = dynamic_cast<const TestGraphic*>(other);
        return same != nullptr && other->isA() == isA() && GGraphicAttribute::isEquivalent(other) &&
            same->value == value;
    }
    [[nodiscard]] uint16_t sendTo(GVisitor*) override { return 0; }

    int value;
    static inline int alive = 0;
};

using TestPen = TestGraphic<4101, 201>;
using TestDashedPen = TestGraphic<4102, 201>;
using TestBrush = TestGraphic<4103, 251>;
