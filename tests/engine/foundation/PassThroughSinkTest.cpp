/*
 * Checks how blocks written through a GOutputSinkHolder reach a GPassThroughTarget: which are
 * gathered, which go straight on, and what sends held bytes out. The fixture attaches a
 * GPassThroughSink with a recording target behind it, so a test writes through the holder and then
 * reads the target's list of blocks. Held bytes do not show in that list until a flush, a change
 * of class or state, or a block that does not fit sends them.
 */
#include "engine/foundation/GPassThroughSink.h"

#include "engine/foundation/GOutputSinkHolder.h"
#include "engine/foundation/GPassThroughTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records each block handed on: its length, class, with-state flag and
// first byte.
class RecordingTarget final : public GPassThroughTarget {
public:
    struct Block {
        uint32_t length;
        RWClassID classID;
        int withState;
        uint8_t first;
        bool operator==(const Block&) const = default;
    };
    uint16_t passThrough(
        const void* bytes, uint16_t length, RWClassID classID, int withState, int announce, int direct) override
    {
        EXPECT_EQ(announce, 1);
        EXPECT_EQ(direct, 0);
        blocks.push_back({length, classID, withState, length ? *static_cast<const uint8_t*>(bytes) : uint8_t(0)});
        // The block is recorded before the status is returned, so a refused block still appears in
        // the list.
        return status;
    }
    std::vector<Block> blocks;
    uint16_t status = 0;
};

class PassThroughSinkTest : public ::testing::Test {
protected:
    PassThroughSinkTest() { (void)m_holder.attach(new GPassThroughSink, &m_target); }

    uint16_t write(uint32_t length, RWClassID classID = 767, int withState = 0, uint8_t fill = 0)
    {
        // These bytes are gone when the call returns, so a sink that gathers them has to copy
        // them. The fill value shows which write a later block starts with.
        std::vector<uint8_t> bytes(length, fill);
        return m_holder.write(bytes.data(), length, classID, withState);
    }

    // Declared before the holder so that it is destroyed after it: the attached sink was given its
    // address.
    RecordingTarget m_target;
    GOutputSinkHolder m_holder;
};

TEST_F(PassThroughSinkTest, SmallBlocksAreGatheredUntilTheBufferWouldOverflow)
{
    ASSERT_EQ(write(5000, 767, 0, 1), 0);
    ASSERT_EQ(write(5000, 767, 0, 2), 0);
    EXPECT_TRUE(m_target.blocks.empty());
    // 11265 bytes would not fit: the first two go on as one block.
    ASSERT_EQ(write(1265, 767, 0, 3), 0);
    ASSERT_EQ(m_target.blocks.size(), 1u);
    EXPECT_EQ(m_target.blocks[0], (RecordingTarget::Block {10000, 767, 0, 1}));
    ASSERT_EQ(m_holder.flush(), 0);
    EXPECT_EQ(m_target.blocks.back(), (RecordingTarget::Block {1265, 767, 0, 3}));
    EXPECT_EQ(m_holder.flush(), 0);
    EXPECT_EQ(m_target.blocks.size(), 2u);
}

TEST_F(PassThroughSinkTest, LargeBlocksBypassTheBuffer)
{
    ASSERT_EQ(write(GPassThroughSink::kLargestBuffered), 0);
    EXPECT_TRUE(m_target.blocks.empty());
    // The limit is 5631 bytes, since one more gives the 5632 below. The held block goes out ahead
    // of the large one, which keeps the order of the writes.
    ASSERT_EQ(write(GPassThroughSink::kLargestBuffered + 1, 767, 0, 9), 0);
    ASSERT_EQ(m_target.blocks.size(), 2u);
    EXPECT_EQ(m_target.blocks[0].length, GPassThroughSink::kLargestBuffered);
    EXPECT_EQ(m_target.blocks[1], (RecordingTarget::Block {5632, 767, 0, 9}));
}

TEST_F(PassThroughSinkTest, BlocksPastSixteenBitsGoOnInParts)
{
    // The target's length is 16 bits: a longer block used to lose its top bits.
    ASSERT_EQ(write(65535 * 2 + 10), 0);
    ASSERT_EQ(m_target.blocks.size(), 3u);
    EXPECT_EQ(m_target.blocks[0].length, 65535u);
    EXPECT_EQ(m_target.blocks[1].length, 65535u);
    // 131080 is 65535 + 65535 + 10, and even the short tail goes out without a flush.
    EXPECT_EQ(m_target.blocks[2].length, 10u);
}

TEST_F(PassThroughSinkTest, AChangeOfClassOrStateFlushesFirst)
{
    ASSERT_EQ(write(10, 768), 0);
    ASSERT_EQ(write(20, 767), 0);
    ASSERT_EQ(write(30, 767, 1), 0);
    ASSERT_EQ(m_holder.flush(), 0);
    const std::vector<RecordingTarget::Block> expected = {{10, 768, 0, 0}, {20, 767, 0, 0}, {30, 767, 1, 0}};
    EXPECT_EQ(m_target.blocks, expected);
}

TEST_F(PassThroughSinkTest, ATargetErrorStopsTheWrite)
{
    ASSERT_EQ(write(10, 768), 0);
    m_target.status = 7;
    EXPECT_EQ(write(10, 767), 7);
    // The class change flushes the 10 held bytes, the target records them and answers 7, and the
    // new block is neither passed on nor kept.
    EXPECT_EQ(m_target.blocks.size(), 1u);
    EXPECT_FALSE(m_holder.sinkFor(608)->hasPending());
}

TEST_F(PassThroughSinkTest, TheHolderKeepsASinkOnlyForItsClass)
{
    EXPECT_EQ(m_holder.prepareFor(608), 1);
    EXPECT_NE(m_holder.sinkFor(608), nullptr);
    EXPECT_EQ(m_holder.control(1), GOutputSink::kNotSupported);
    ASSERT_EQ(write(10), 0);
    // Another kind of output flushes the sink and drops it.
    EXPECT_EQ(m_holder.prepareFor(605), 2);
    EXPECT_EQ(m_target.blocks.size(), 1u);
    EXPECT_EQ(m_holder.sinkFor(608), nullptr);
    EXPECT_EQ(m_holder.prepareFor(608), 2);
    EXPECT_EQ(m_holder.flush(), 0);
    EXPECT_EQ(write(10), GOutputSink::kNotSupported);
}

TEST_F(PassThroughSinkTest, AnOwnerKeepsOthersFromFlushing)
{
    m_holder.setOwner(5);
    ASSERT_EQ(write(10), 0);
    EXPECT_EQ(m_holder.releaseOwner(6), 0);
    // Clearing the owner does not flush by itself: the 10 bytes stay held until the next release.
    EXPECT_EQ(m_holder.releaseOwner(5), 0);
    EXPECT_TRUE(m_target.blocks.empty());
    // With no owner left a release flushes.
    EXPECT_EQ(m_holder.releaseOwner(0), 0);
    EXPECT_EQ(m_target.blocks.size(), 1u);
}

}  // namespace
