#include "platform/bytes/ZeroedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kv::platform::ZeroedArray;

// The pages of [data, data + bytes) the process has been given.
size_t residentPages(const void* data, size_t bytes)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (::mincore(const_cast<void*>(data), bytes, resident.data()) != 0) return SIZE_MAX;
    size_t count = 0;
    for (const unsigned char in : resident)
        count += in & 1;
    return count;
}

// Every entry reads as zero until written; a table read and written in a
// few places is given only the pages of those places.
TEST(ZeroedArrayTest, EntriesStartAsZeroAndOnlyUsedPagesAreGiven)
{
    constexpr size_t kCount = size_t(16) << 20;  // 64 MiB of entries
    ZeroedArray<uint32_t> table(kCount);
    ASSERT_EQ(table.size(), kCount);
    for (const size_t i : {size_t(0), size_t(1), kCount / 2, kCount - 1})
        EXPECT_EQ(table[i], 0u) << i;
    table[12345] = 7;
    table[kCount - 1] = ~0u;
    EXPECT_EQ(table[12345], 7u);
    EXPECT_EQ(table.data()[kCount - 1], ~0u);
    EXPECT_LE(residentPages(table.data(), kCount * sizeof(uint32_t)), 8u);
}

// A moved table leaves the one it came from empty; an empty one holds
// nothing.
TEST(ZeroedArrayTest, AMovedTableLeavesAnEmptyOne)
{
    ZeroedArray<uint8_t> from(4096);
    from[10] = 2;
    ZeroedArray<uint8_t> to(std::move(from));
    EXPECT_EQ(to[10], 2);
    EXPECT_EQ(from.size(), 0u);
    EXPECT_EQ(from.data(), nullptr);
    ZeroedArray<uint8_t> none(0);
    EXPECT_EQ(none.data(), nullptr);
    none = std::move(to);
    EXPECT_EQ(none[10], 2);
}

}  // namespace
