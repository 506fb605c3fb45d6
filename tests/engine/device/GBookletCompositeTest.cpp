/*
 * Checks GBookletComposite as an ordered list of numbers behind two constructor values. Reading
 * outside the list gives -1, a copy survives its source, and equivalence compares the first value
 * and the entries but leaves out the second value.
 */
#include "engine/device/GBookletComposite.h"

#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GBookletCompositeTest, EntriesAreReadBackInOrderAndMinusOnePastTheEnd)
{
    GBookletComposite empty;
    for (int16_t index : {-1, 0, 1, 100})
        EXPECT_EQ(empty.entryAt(index), -1);

    GBookletComposite entry(26, 3);
    entry.appendEntries(10, 11);
    entry.appendEntryPair(12, 13);
    EXPECT_EQ(entry.entryCount(), 4u);
    // Both append calls add two values to the same list, giving 10, 11, 12, 13, so the entry at
    // index i is 10 + i.
    for (int16_t i = 0; i < 4; ++i)
        EXPECT_EQ(entry.entryAt(i), 10 + i);
    EXPECT_EQ(entry.entryAt(4), -1);
    EXPECT_EQ(entry.entryAt(-1), -1);
    EXPECT_FALSE(entry.isComposite());
}

TEST(GBookletCompositeTest, ACopyOwnsItsEntries)
{
    auto source = std::make_unique<GBookletComposite>(26, 3);
    source->appendEntries(1, 2);
    std::unique_ptr<GBookletComposite> copy(static_cast<GBookletComposite*>(source->copy()));
    // The source is destroyed before the copy is read, so a copy that merely pointed at the
    // source's entries would fail here.
    source.reset();
    EXPECT_EQ(copy->entryCount(), 2u);
    EXPECT_EQ(copy->entryAt(1), 2);
}

TEST(GBookletCompositeTest, EquivalenceIgnoresTheSecondValue)
{
    GBookletComposite a(26, 3);
    a.appendEntries(1, 2);
    GBookletComposite b(26, 4);
    b.appendEntries(1, 2);
    EXPECT_TRUE(a.isEquivalent(&b));
    // The lists are now 1, 2 and 1, 2, 3, 4: a shared beginning is not enough.
    b.appendEntries(3, 4);
    EXPECT_FALSE(a.isEquivalent(&b));
    GBookletComposite c(27, 3);
    c.appendEntries(1, 2);
    EXPECT_FALSE(a.isEquivalent(&c));
}

TEST(GBookletCompositeTest, SendingAnswersOneWithoutVisiting)
{
    GBookletComposite entry(26, 3);
    kv::test::RecordingPeripheral peripheral;
    EXPECT_EQ(entry.sendTo(&peripheral), 1);
    EXPECT_TRUE(peripheral.calls.empty());
}

}  // namespace
