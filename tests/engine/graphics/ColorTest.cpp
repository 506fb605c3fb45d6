/*
 * Exercises colour values by calculation, conversion, comparison and storage, with expected
 * results worked out by hand. Arithmetic works on eight-bit components and leaves alpha at 255
 * whatever the operands held. The storage checks read the tail of the saved bytes, then change one
 * version byte to show that a restore stops before it touches the components.
 */
#include "engine/graphics/GGrayColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GXYZColor.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include "tests/engine/graphics/StoredBytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(ColorTest, GrayLevelWeighsRedGreenBlueThirtyFiftyNineEleven)
{
    struct Case {
        uint8_t r, g, b, gray;
    };
    // The weighted sum is cut down, not rounded: 255 * 0.30 = 76.5 gives 76, and 30, 20, 10 gives
    // 9 + 11.8 + 1.1 = 21.9, hence 21.
    for (const Case& c : {Case {255, 0, 0, 76}, Case {0, 255, 0, 150}, Case {0, 0, 255, 28}, Case {255, 255, 255, 255},
             Case {30, 20, 10, 21}, Case {0, 0, 0, 0}})
        EXPECT_EQ(LuminanceOf(c.r, c.g, c.b), c.gray) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(ColorTest, ArithmeticWrapsAtEightBitsAndSetsAlpha255)
{
    // The three channels each add up to 300, and 300 - 256 = 44. The alphas 7 and 9 play no part.
    const GRGBColor sum = GRGBColor(200, 100, 50, 7) + GRGBColor(100, 200, 250, 9);
    EXPECT_EQ(sum.red(), 44);
    EXPECT_EQ(sum.green(), 44);
    EXPECT_EQ(sum.blue(), 44);
    EXPECT_EQ(sum.alpha(), 255);

    GRGBColor c(10, 20, 30, 0);
    c -= 20;
    EXPECT_EQ(c.red(), 246);
    EXPECT_EQ((300 / GRGBColor(10, 4, 1, 0)).red(), 4);      // 300 taken as 44
    EXPECT_EQ((GRGBColor(10, 20, 30, 0) / 256).green(), 0);  // divisor 0 gives 0
    EXPECT_EQ((GRGBColor(10, 20, 30, 0) / GRGBColor(0, 5, 0, 0)).green(), 4);
    // Negation is taken modulo 256, so 1 becomes 255, 0 stays 0 and 255 becomes 1.
    EXPECT_EQ((-GRGBColor(1, 0, 255, 0)), GColorTriple(255, 0, 1));

    GGrayColor gray(100, 3);
    gray *= 3;
    EXPECT_EQ(gray.gray(), 44);
    EXPECT_EQ(gray.alpha(), 255);
    EXPECT_EQ((GGrayColor(9, 0) / GGrayColor(0, 0)).gray(), 0);
}

TEST(ColorTest, ToRGBAndEquivalence)
{
    GRGBColor rgb;
    GXYZColor(10, 20, 30, 7).toRGB(rgb);
    EXPECT_EQ(rgb.red(), 10);
    EXPECT_EQ(rgb.blue(), 30);
    EXPECT_EQ(rgb.alpha(), 255);
    GGrayColor(77, 1).toRGB(rgb);
    EXPECT_EQ(rgb.green(), 77);
    EXPECT_EQ(rgb.alpha(), 255);

    GRGBColor a(1, 2, 3, 4);
    GRGBColor b(1, 2, 3, 4);
    a.setKey(5);
    EXPECT_TRUE(a.isEquivalent(&b));  // RGB colours do not compare keys
    GGrayColor g1(9, 9);
    GGrayColor g2(9, 9);
    g1.setKey(5);
    EXPECT_FALSE(g1.isEquivalent(&g2));
    GXYZColor x1(1, 2, 3, 4);
    const GXYZColor x2(1, 2, 3, 4);
    EXPECT_TRUE(x1.isEquivalent(&x2));
    x1.setKey(1);
    EXPECT_FALSE(x1.isEquivalent(&x2));
    // Equal components are not enough; the classes must match too.
    EXPECT_FALSE(GRGBColor(1, 2, 3, 4).isEquivalent(&x2));

    EXPECT_TRUE(a.isKindOf(53));
    EXPECT_TRUE(a.isKindOf(51));
    EXPECT_TRUE(a.isKindOf(751));
    EXPECT_FALSE(a.isKindOf(54));
}

TEST(ColorTest, StoredFormsAndVersionStop)
{
    GRGBColor rgb(1, 2, 3, 4);
    const std::string bytes = kv::test::savedGuts(rgb);
    // The root part, the colour's version word, the RGB version word, four bytes.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\x01\0\0\0\x01\0\0\0\x01\x02\x03\x04", 12));
    EXPECT_EQ(bytes.size(), size_t(rgb.binaryStoreSize()));
    GRGBColor back;
    kv::test::restoreGutsFrom(back, bytes);
    EXPECT_TRUE(back.isEquivalent(&rgb));

    GGrayColor gray(7, 8);
    const std::string grayBytes = kv::test::savedGuts(gray);
    EXPECT_EQ(grayBytes.substr(grayBytes.size() - 6), std::string("\x01\0\0\0\x07\x08", 6));

    std::string other = bytes;
    // The last eight bytes are this word and the four components, so size - 8 is its low byte.
    other[other.size() - 8] = 2;  // the RGB version word
    GRGBColor kept(9, 9, 9, 9);
    kv::test::restoreGutsFrom(kept, other);
    EXPECT_EQ(kept.red(), 9);
    EXPECT_EQ(kept.alpha(), 9);
}

}  // namespace
