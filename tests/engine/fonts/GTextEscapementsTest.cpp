/*
 * Checks the per-character advances of a text, kept as separate x and y arrays of 16-bit values.
 * They are either turned from plain advances by a text angle or given directly. An axis without an
 * array reads as zeros, but a missing array still differs from an array of zeros in comparison and
 * in stored form. The arrays may also borrow the caller's memory, which must then stay valid until
 * they are copied.
 */
#include "engine/fonts/GTextEscapements.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GAngle.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kv::test;

// isEquivalent takes a pointer; the references here allow comparison with a temporary.
bool equivalent(const MPersistentObject& a, const MPersistentObject& b) { return a.isEquivalent(&b); }

// The block holds its own copy, since the vector passed in is often a temporary. The tests hand
// the block to the escapements and do not delete it themselves.
GElementBlock* block(const std::vector<int16_t>& values)
{
    return new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(values.size()), values.data());
}

std::vector<int16_t> xs(const GTextEscapements& e)
{
    std::vector<int16_t> out;
    for (uint16_t i = 0; i < e.count(); ++i)
        out.push_back(e.x(i));
    return out;
}

std::vector<int16_t> ys(const GTextEscapements& e)
{
    std::vector<int16_t> out;
    for (uint16_t i = 0; i < e.count(); ++i)
        out.push_back(e.y(i));
    return out;
}

// Positions are rounded, not single advances, and each advance is the difference of two
// neighbours. At -45 degrees the unturned y positions are -7.07, -21.2 and -24.7; adding one half
// and cutting gives -6, -20 and -24, so the advances after turning the sign are 6, 14 and 4.
TEST(GTextEscapementsTest, FollowTheTextAngle)
{
    const std::vector<int16_t> advances = {10, 20, 5};
    const struct {
        float degrees;
        std::vector<int16_t> x, y;
        bool hasX, hasY;
    } cases[] = {
        {0, {10, 20, 5}, {0, 0, 0}, true, false},
        {90, {0, 0, 0}, {-10, -20, -5}, false, true},  // device y grows down: up the page
        {180, {-10, -20, -5}, {0, 0, 0}, true, false},
        {270, {0, 0, 0}, {10, 20, 5}, false, true},
        // Running sums 10, 30, 35 at 45 degrees: 7, 21, 25 across and up.
        {45, {7, 14, 4}, {-7, -14, -4}, true, true},
        // Rounding adds one half before the sign is turned.
        {-45, {7, 14, 4}, {6, 14, 4}, true, true},
        {30, {9, 17, 4}, {-5, -10, -3}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const GTextEscapements e(GAngle(c.degrees), block(advances));
        EXPECT_EQ(e.count(), 3);
        EXPECT_EQ(xs(e), c.x);
        EXPECT_EQ(ys(e), c.y);
        // At right angles one axis is zero throughout and gets no array at all.
        EXPECT_EQ(e.xArray() != nullptr, c.hasX);
        EXPECT_EQ(e.yArray() != nullptr, c.hasY);
    }
}

// A whole array is handed out only where it holds every value asked for;
// otherwise the caller reads value by value, the missing ones as 0.
TEST(GTextEscapementsTest, AnAxisAnswersItsArrayOnlyWhenItHoldsEveryValue)
{
    const struct {
        const char* name;
        std::vector<int16_t> x;
        uint16_t count;
        bool whole;
    } cases[] = {
        {"as many as asked", {10, 20, 5}, 3, true},
        {"more than asked", {10, 20, 5}, 2, true},
        {"fewer than asked", {10, 20}, 3, false},
        {"none asked", {10, 20}, 0, false},
        {"an empty array", {}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is given apart from the block, so a block may hold more or fewer values than
        // the text has characters.
        const GTextEscapements escapements(block(c.x), nullptr, c.count);
        const int16_t* values = escapements.xValues(c.count);
        EXPECT_EQ(values != nullptr, c.whole);
        for (uint16_t i = 0; values != nullptr && i < c.count; ++i)
            EXPECT_EQ(values[i], escapements.x(i)) << i;
        EXPECT_EQ(escapements.yValues(c.count), nullptr);
    }
}

// The positions are 21213, 42426 and 63640. The second becomes -23110 in 16 bits, but the
// differences wrap back to the right advances.
TEST(GTextEscapementsTest, LongTextsWrapTo16Bits)
{
    // The running sum is 32 bits; each position is cut to 16 bits.
    const GTextEscapements e(GAngle(45.0f), block({30000, 30000, 30000}));
    EXPECT_EQ(e.count(), 3);
    EXPECT_EQ(xs(e), (std::vector<int16_t> {21213, 21213, 21214}));
}

TEST(GTextEscapementsTest, SetMakesAnArrayOnlyForANonZeroValue)
{
    GTextEscapements e(nullptr, nullptr, 3);
    e.setX(1, 0);
    EXPECT_EQ(e.xArray(), nullptr);
    // The first non-zero value creates the array for all three characters, with zeros in the
    // others.
    e.setX(1, 7);
    e.setX(3, 9);  // past the end: ignored
    EXPECT_EQ(xs(e), (std::vector<int16_t> {0, 7, 0}));
    std::vector<int16_t> borrowed = {1, 2, 3};
    // The vector is declared before the escapements that borrow it, so it is destroyed after them.
    GTextEscapements f(nullptr, GElementBlock::borrowing(GElementBlock::eWidth_Word, 3, borrowed.data()), 3);
    f.setY(0, 5);
    EXPECT_EQ(borrowed[0], 1);  // the borrowed values were copied first
    EXPECT_EQ(ys(f), (std::vector<int16_t> {5, 2, 3}));
}

// Borrowed arrays used to read as missing until something wrote to them.
TEST(GTextEscapementsTest, BorrowedArraysReadUntilOwnArraysCopiesThem)
{
    std::vector<int16_t> borrowed = {4, -5, 6};
    GTextEscapements e(GElementBlock::borrowing(GElementBlock::eWidth_Word, 3, borrowed.data()), nullptr, 3);
    EXPECT_EQ(e.xArray(), borrowed.data());
    EXPECT_EQ(xs(e), borrowed);
    const GTextEscapements copy(e);
    EXPECT_EQ(xs(copy), borrowed);
    EXPECT_TRUE(equivalent(copy, e));

    // After this call the escapements no longer depend on the vector, which the change to
    // borrowed[1] proves. An axis without an array stays without one.
    e.ownArrays();
    EXPECT_NE(e.xArray(), borrowed.data());
    borrowed[1] = 0;
    EXPECT_EQ(xs(e), (std::vector<int16_t> {4, -5, 6}));
    EXPECT_EQ(e.yArray(), nullptr);
}

// Each axis is stored as a 32-bit flag, followed by its 16-bit values when the flag is 1 and by
// nothing when it is 0. The shared count comes before both.
TEST(GTextEscapementsTest, StoredFormFlagsEachArray)
{
    FileForm form;
    struct {
        GTextEscapements escapements;
        std::string arrays;
    } cases[] = {
        {GTextEscapements(block({1, -2}), nullptr, 2), u32(1) + u16(1) + u16(0xFFFE) + u32(0)},
        {GTextEscapements(nullptr, block({3, 4}), 2), u32(0) + u32(1) + u16(3) + u16(4)},
        {GTextEscapements(block({5}), block({-6}), 1), u32(1) + u16(5) + u32(1) + u16(0xFFFA)},
        {GTextEscapements(), u32(0) + u32(0)},
    };
    for (auto& c : cases) {
        c.escapements.setKey(4);
        c.escapements.setSerialNumber(2);
        const std::string body = u32(1) + u32(4) + u32(2) + u32(1) + u16(c.escapements.count()) + c.arrays;
        const std::string bytes = form.save(&c.escapements);
        EXPECT_EQ(hex(bytes), hex(kFileMarker + object(ClassID::GTextEscapements, body)));
        // The size covers the body alone, without the marker and object header. The first case has
        // 18 bytes up to the count and 12 for the arrays, 30 in all.
        EXPECT_EQ(c.escapements.binaryStoreSize(), body.size());
        const auto restored = form.restore<GTextEscapements>(bytes);
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->isEquivalent(&c.escapements));
        EXPECT_EQ(form.save(restored.get()), bytes);
        // Cutting the file at any length short of the whole must give null, not a partly filled
        // object.
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_EQ(form.restore<GTextEscapements>(bytes.substr(0, length)), nullptr) << length;
    }
}

TEST(GTextEscapementsTest, EquivalenceComparesValuesOfPresentArrays)
{
    const GTextEscapements a(block({1, 2}), nullptr, 2);
    EXPECT_TRUE(a.isEquivalent(&a));
    EXPECT_TRUE(equivalent(a, GTextEscapements(block({1, 2}), nullptr, 2)));
    EXPECT_FALSE(equivalent(a, GTextEscapements(block({1, 3}), nullptr, 2)));
    // A missing array is not the same as one of zeros.
    EXPECT_FALSE(equivalent(a, GTextEscapements(block({1, 2}), block({0, 0}), 2)));
    // The same values with a different count are not equivalent.
    EXPECT_FALSE(equivalent(a, GTextEscapements(block({1, 2}), nullptr, 3)));
    const GTextEscapements copy(a);
    EXPECT_TRUE(copy.isEquivalent(&a));
    // The copy has an array of its own, so writing to one object cannot alter the other.
    EXPECT_NE(copy.xArray(), a.xArray());
}

}  // namespace
