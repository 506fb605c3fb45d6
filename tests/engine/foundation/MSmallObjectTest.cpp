#include "engine/foundation/MSmallObject.h"

#include "engine/foundation/MHandle.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A block filled with a pattern of its own.
struct Filled {
    uint8_t* bytes;
    std::size_t size;
    uint8_t seed;
};

uint8_t patternByte(uint8_t seed, std::size_t i) { return static_cast<uint8_t>(seed * 31u + i); }

Filled fill(std::size_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(MSmallObject::allocateBlock(size));
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = patternByte(seed, i);
    return {bytes, size, seed};
}

bool intact(const Filled& block)
{
    for (std::size_t i = 0; i < block.size; ++i)
        if (block.bytes[i] != patternByte(block.seed, i)) return false;
    return true;
}

// Sizes on both sides of every step between the sixteen cached sizes, and
// past the largest.
std::vector<std::size_t> testSizes()
{
    std::vector<std::size_t> sizes;
    for (std::size_t step = 16; step <= 256; step += 16) {
        sizes.push_back(step - 15);
        sizes.push_back(step);
        sizes.push_back(step + 1);
    }
    sizes.push_back(1000);
    return sizes;
}

// Fills `copies` blocks of every test size, checks that none overwrote
// another, and frees them.
void fillCheckAndFree(int copies, uint8_t& seed)
{
    std::vector<Filled> live;
    for (std::size_t size : testSizes())
        for (int copy = 0; copy < copies; ++copy)
            live.push_back(fill(size, seed++));
    for (const Filled& block : live) {
        EXPECT_TRUE(intact(block)) << "a block of " << block.size << " bytes was overwritten";
        MSmallObject::releaseBlock(block.bytes, block.size);
    }
}

TEST(MSmallObjectTest, BlocksOfEverySizeKeepTheirBytesApartThroughReuse)
{
    // Each round takes the blocks the one before freed, at other sizes of
    // the same step as well.
    uint8_t seed = 1;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept blocks" : "no kept blocks");
        if (keep) MSmallObject::keepFreedBlocks();
        for (int round = 0; round < 3; ++round)
            fillCheckAndFree(round + 2, seed);
    }
}

TEST(MSmallObjectTest, BlocksAndObjectsFreedOnAnotherThreadStayWhole)
{
    MSmallObject::keepFreedBlocks();
    uint8_t seed = 7;
    std::vector<Filled> made;
    for (std::size_t size : testSizes())
        made.push_back(fill(size, seed++));
    const int alive = Probe::alive;
    std::vector<MHandle<Probe>> probes;
    for (int i = 0; i < 50; ++i) {
        probes.emplace_back(new Probe(i));
        probes.back()->value = i;
    }

    // The worker frees what this thread made, then makes and frees its
    // own from the blocks it now keeps; its lists go back when it ends.
    std::thread worker([&] {
        for (const Filled& block : made) {
            EXPECT_TRUE(intact(block));
            MSmallObject::releaseBlock(block.bytes, block.size);
        }
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(probes[i]->value, i);
        probes.clear();
        uint8_t own = 101;
        fillCheckAndFree(3, own);
    });
    worker.join();
    EXPECT_EQ(Probe::alive, alive);
    fillCheckAndFree(3, seed);
}

}  // namespace
