// Halftone, colour map and transform: stored bytes, equivalence, the
// transform arithmetic and the table lookup.
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GTransformAttribute.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/graphics/StoredFormCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// Takes the IEEE-754 bit pattern instead of a float, so the expected bytes are spelled out
// exactly: 0x3F000000 is 0.5 and 0x3F800000 is 1.0.
std::string f32(uint32_t bits) { return u32(bits); }

// Hands back the pointer it was given, still typed as T, so that a new object can be numbered and
// returned in one expression. Ownership passes through to the caller.
template <class T>
T* serialOf(T* object, uint32_t serial)
{
    object->setSerialNumber(serial);
    return object;
}

TEST(RenderAttributeTest, StoredFormsByteForByte)
{
    // One stored object. The body leaves out the file marker and the class ID, which
    // expectStoredForm puts in front of it. Negative fields appear in two's complement: a rotation
    // of -90 is 0xFFA6 in 16 bits, a colour map value of -2 is 0xFFFFFFFE in 32.
    struct Case {
        const char* name;
        // A factory rather than an object, so each case builds its object on its own turn of the
        // loop, where a unique_ptr takes it over.
        std::function<MPersistentObject*()> make;
        uint16_t classID;
        std::string body;
    };
    // Attribute part, the graphic attribute's version word, then the class's
    // own version word and fields; the transform has no graphic part.
    const std::vector<Case> cases = {
        {"halftone", [] { return serialOf(new GHalftone(70000, 5), 3); }, 790,
            attributePart(5, 3, 1) + u32(1) + u32(1) + u32(70000)},
        {"default halftone", [] { return serialOf(new GHalftone, 4); }, 790,
            attributePart(0, 4, 1) + u32(1) + u32(1) + u32(40)},
        {"colour map", [] { return serialOf(new GColorMap(-2, 0), 5); }, 791,
            attributePart(0, 5, 1) + u32(1) + u32(1) + u32(0xFFFFFFFE)},
        {"default colour map", [] { return serialOf(new GColorMap, 6); }, 791,
            attributePart(0, 6, 1) + u32(1) + u32(1) + u32(15)},
        {"transform",
            [] { return serialOf(new GTransformAttribute(-90, GPoint(100, -50), GScaleFactors(0.5f, 2.0f)), 7); }, 103,
            attributePart(0, 7, 1) + u32(1) + u16(0xFFA6) + u16(100) + u16(0xFFCE) + f32(0x3F000000) + f32(0x40000000)},
        {"default transform", [] { return serialOf(new GTransformAttribute, 8); }, 103,
            attributePart(0, 8, 1) + u32(1) + u16(0) + u16(0) + u16(0) + f32(0x3F800000) + f32(0x3F800000)},
    };
    FileForm form;
    for (const Case& c : cases) {
        const std::unique_ptr<MPersistentObject> stored(c.make());
        expectStoredForm(form, *stored, c.classID, c.body, c.name);
    }

    // Another version keeps the constructed values.
    const auto halftone =
        form.restore<GHalftone>(kFileMarker + object(790, attributePart(0, 1, 1) + u32(1) + u32(2) + u32(9)));
    ASSERT_NE(halftone, nullptr);
    // The stored 9 sits behind version word 2 where the class writes 1, so it is passed over and
    // the default of 40 stays.
    EXPECT_EQ(halftone->value(), 40);
    const auto transform = form.restore<GTransformAttribute>(
        kFileMarker + object(103, attributePart(0, 1, 1) + u32(2) + u16(7) + u16(1) + u16(1) + f32(0) + f32(0)));
    ASSERT_NE(transform, nullptr);
    // The same rule for the transform: the stored rotation 7 and the zero scales are ignored,
    // leaving rotation 0 and scale 1.
    EXPECT_EQ(transform->rotation(), 0);
    EXPECT_EQ(transform->scale(), GScaleFactors(1.0f, 1.0f));
}

TEST(RenderAttributeTest, KindsFamiliesAndHooks)
{
    // A visitor whose three hooks return different numbers. sendTo passes the hook's result back,
    // so 11, 12 or 13 tells which hook an attribute called.
    struct Hooks : GPeripheral {
        Hooks* newSpecies() const override { return new Hooks; }
        Hooks* copy() const override { return new Hooks(*this); }
        uint16_t sendTo(GVisitor*) override { return 0; }
        int32_t capabilities() const override { return 0; }
        uint16_t visitHalftone(GHalftone*) override { return 11; }
        uint16_t visitColorMap(GColorMap*) override { return 12; }
        uint16_t visitTransformAttribute(GTransformAttribute*) override { return 13; }
    } hooks;
    GHalftone halftone;
    GColorMap colorMap;
    GTransformAttribute transform;
    EXPECT_EQ(halftone.sendTo(&hooks), 11);
    EXPECT_EQ(colorMap.sendTo(&hooks), 12);
    EXPECT_EQ(transform.sendTo(&hooks), 13);
    EXPECT_EQ(halftone.classID(), 790);
    EXPECT_EQ(colorMap.classID(), 791);
    EXPECT_EQ(transform.classID(), 103);
    // The halftone answers to its own ID and to three more. The transform below shares 753 with it
    // but not 754, in line with its stored form having no graphic part.
    for (RWClassID id : {790, 754, 753, 751})
        EXPECT_TRUE(halftone.isKindOf(id)) << id;
    EXPECT_FALSE(halftone.isKindOf(791));
    EXPECT_TRUE(colorMap.isKindOf(791));
    EXPECT_TRUE(transform.isKindOf(103));
    EXPECT_TRUE(transform.isKindOf(753));
    EXPECT_FALSE(transform.isKindOf(754));
}

TEST(RenderAttributeTest, ValuesAndEquivalence)
{
    const GHalftone big(70000, 0);
    // value() gives the number in 16 bits: 70000 - 65536 = 4464. The stored form above still holds
    // the full 70000.
    EXPECT_EQ(big.value(), 4464);
    // Reading through the base class must give the same 16-bit result as reading through the
    // halftone itself.
    const GShortGraphicAttribute& asShort = big;
    EXPECT_EQ(asShort.value(), 4464);
    EXPECT_EQ(GHalftone().value(), 40);
    EXPECT_EQ(GColorMap().value(), 15);

    // Keys are not compared; values and classes are.
    const GHalftone keyed(70000, 9);
    EXPECT_TRUE(big.isEquivalent(&keyed));
    // Both objects report 4464 from value(), yet they differ, because equivalence compares the
    // full numbers, 70000 and 4464.
    const GHalftone low(4464, 0);
    EXPECT_FALSE(big.isEquivalent(&low));
    // Holds 40, the halftone's default, so the class is the one thing left to tell the two apart.
    const GColorMap sameNumber(40, 0);
    EXPECT_FALSE(GHalftone().isEquivalent(&sameNumber));

    // A configuration without a colour-map table maps nothing.
    const GCountedPtr configuration(new GConfiguration);
    EXPECT_EQ(GColorMap().applyTo(configuration), 0);
    EXPECT_EQ(GHalftone().applyTo(configuration), 0);
    // A null configuration is accepted too and maps to 0, like one without a table.
    EXPECT_EQ(GHalftone().applyTo(GCountedPtr()), 0);

    const GTransformAttribute t(90, GPoint(1, 2), GScaleFactors(0.5f, 2.0f));
    struct Case {
        const char* name;
        GTransformAttribute other;
        bool equivalent;
    };
    // Equal to t in everything but the key. Unlike the halftone, the transform counts the key in
    // equivalence, so this case is expected to differ.
    GTransformAttribute keyedTransform(t);
    keyedTransform.setKey(4);
    for (const Case& c : {Case {"equal", GTransformAttribute(90, GPoint(1, 2), GScaleFactors(0.5f, 2.0f)), true},
             Case {"rotation", GTransformAttribute(91, GPoint(1, 2), GScaleFactors(0.5f, 2.0f)), false},
             Case {"origin", GTransformAttribute(90, GPoint(1, 3), GScaleFactors(0.5f, 2.0f)), false},
             Case {"scale", GTransformAttribute(90, GPoint(1, 2), GScaleFactors(0.5f, 2.5f)), false},
             Case {"key", keyedTransform, false}})
        EXPECT_EQ(t.isEquivalent(&c.other), c.equivalent) << c.name;

    const GTransformAttribute notANumber(0, GPoint(), GScaleFactors(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    // NaN is unequal even to itself, so comparing scales could not give true here; an object is
    // equivalent to itself by identity. The copy below holds the same values but is another
    // object, and so differs.
    EXPECT_TRUE(notANumber.isEquivalent(&notANumber));
    const GTransformAttribute otherNotANumber(notANumber);
    EXPECT_FALSE(notANumber.isEquivalent(&otherNotANumber));

    GTransformAttribute set;
    set.setRotation(-45);
    set.setOrigin(GPoint(-7, 8));
    set.setScale(GScaleFactors(3.0f, 0.25f));
    EXPECT_EQ(set.rotation(), -45);
    EXPECT_EQ(set.origin(), GPoint(-7, 8));
    EXPECT_EQ(set.scale(), GScaleFactors(3.0f, 0.25f));
}

TEST(RenderAttributeTest, ConcatenatingTransforms)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Outer and inner are each given as rotation, origin and scale, followed by the expected
    // result. Rotations add up, scales multiply, and the inner origin is multiplied by the outer
    // scale before the outer origin is added.
    struct Case {
        const char* name;
        GTransformAttribute outer, inner;
        int16_t rotation;
        GPoint origin;
        GScaleFactors scale;
    };
    // In the worked example x is 100 + 11 x 0.5, where 5.5 is cut to 5, giving 105, and y is 50 +
    // -3 x 2 = 44. The outer rotation of 90 does not turn the inner origin. The sum of rotations
    // is not reduced to a full circle either: 32767 + 1 becomes -32768. In the wild case the
    // overflowing x product counts as -1, so 5 becomes 4, and the NaN product counts as 0, so 5
    // stays.
    const Case cases[] = {
        {"worked example", {90, {100, 50}, {0.5f, 2.0f}}, {180, {11, -3}, {2.0f, 1.0f}}, 270, {105, 44}, {1.0f, 2.0f}},
        {"default inner", {90, {100, 50}, {0.5f, 2.0f}}, {}, 90, {100, 50}, {0.5f, 2.0f}},
        {"default outer", {}, {30, {-7, 9}, {3.0f, 0.5f}}, 30, {-7, 9}, {3.0f, 0.5f}},
        // -3 x 0.5 is -1.5, truncated toward zero to -1.
        {"negative products truncate toward zero", {0, {0, 0}, {0.5f, 0.5f}}, {0, {-3, 3}, {1.0f, 1.0f}}, 0, {-1, 1},
            {0.5f, 0.5f}},
        // Rotations and origins wrap in 16 bits.
        {"16-bit sums", {32767, {32767, -32768}, {1.0f, 1.0f}}, {1, {1, -1}, {1.0f, 1.0f}}, -32768, {-32768, 32767},
            {1.0f, 1.0f}},
        // A scale that overflows every integer, or is not a number, gives a
        // defined origin.
        {"wild scales", {0, {5, 5}, {1e30f, nan}}, {0, {2, 2}, {1.0f, 1.0f}}, 0, {4, 5}, {1e30f, nan}},
    };
    for (const Case& c : cases) {
        // The result is a new object that the caller must delete; the two inputs are left alone.
        std::unique_ptr<GTransformAttribute> result(ConcatenateTransforms(c.outer, c.inner));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->key(), 0) << c.name;
        EXPECT_EQ(result->rotation(), c.rotation) << c.name;
        EXPECT_EQ(result->origin(), c.origin) << c.name;
        // The scales are compared one component at a time, because comparing whole GScaleFactors
        // would fail on the case that expects a NaN.
        EXPECT_EQ(result->scale().x(), c.scale.x()) << c.name;
        // An expected NaN can only be checked with isnan, since EXPECT_EQ on two NaNs fails.
        if (std::isnan(c.scale.y()))
            EXPECT_TRUE(std::isnan(result->scale().y())) << c.name;
        else
            EXPECT_EQ(result->scale().y(), c.scale.y()) << c.name;
    }
}

}  // namespace
