/*
 * Checks how a block of bytes is kept in a printer value store as a count under the value's own
 * name and chunks under that name with a colon and an index. Setting and getting return 1 for
 * success and 0 for failure, and a get with a null buffer asks for the size. The tests look at
 * both sides of this: they read the raw store after a set, and damage the raw store before a get.
 * A second store, which refuses removals and can be told when to start failing, shows that an
 * interrupted write does not read as a mix of old and new chunks.
 */
#include "engine/host/ChunkedPrinterData.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace {

using kv::host::ChunkedPrinterData;
using kv::platform::PrinterDataStore;

class ChunkedPrinterDataTest : public ::testing::Test {
protected:
    // Fills the block with 1, 2, 3 and so on, wrapping from 255 to 0. The pattern repeats every
    // 256 bytes and a chunk is 248, so neighbouring chunks start differently (1, then 249) and a
    // swapped or repeated chunk shows.
    std::vector<uint8_t> block(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        std::iota(bytes.begin(), bytes.end(), uint8_t(1));
        return bytes;
    }
    // The raw values under the store, by name.
    std::vector<std::pair<std::u16string, std::vector<uint8_t>>> raw()
    {
        std::vector<kv::platform::RegistryValue> values;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(m_store.enumerate(values), ERROR_SUCCESS);
        std::vector<std::pair<std::u16string, std::vector<uint8_t>>> out;
        for (const auto& v : values)
            out.emplace_back(v.name, v.data);
        return out;
    }

    // Declared before the store, so the temporary state root is in place when the store is built
    // and goes away after it.
    kv::test::TempStateRoot m_root;
    PrinterDataStore m_store {"KV Chunks"};
    ChunkedPrinterData m_data {m_store};
};

TEST_F(ChunkedPrinterDataTest, SplitsIntoChunksOf248BytesWithTheCountFirstInName)
{
    const struct {
        size_t size;
        // Expected chunk sizes. There are size / 248 + 1 chunks, so the last one is always shorter
        // than 248: 300 bytes give 248 and 52, while exactly 248 give a full chunk and an empty
        // one.
        std::vector<size_t> chunks;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {247, {247}},
        {248, {248, 0}},
        {300, {248, 52}},
        {496, {248, 248, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A fresh root for each case, so chunks left by an earlier case cannot satisfy a later
        // one.
        kv::test::TempStateRoot root;
        PrinterDataStore store("KV Chunks");
        const auto bytes = block(c.size);
        ASSERT_EQ(ChunkedPrinterData(store).set(u"Blob", bytes.data(), bytes.size()), 1);

        DWORD type = 0;
        std::vector<uint8_t> count;
        ASSERT_EQ(store.get(u"Blob", type, count), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        const auto n = static_cast<uint8_t>(c.chunks.size());
        // The count is a little-endian DWORD. The cases have at most three chunks, so only its
        // first byte is set.
        EXPECT_EQ(count, (std::vector<uint8_t> {n, 0, 0, 0}));
        size_t offset = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            std::vector<uint8_t> chunk;
            // Building the index as a single character works for chunks 0 to 9 only, which is
            // enough for these cases.
            ASSERT_EQ(store.get(u"Blob:" + std::u16string(1, char16_t(u'0' + i)), type, chunk), ERROR_SUCCESS);
            EXPECT_EQ(type, REG_BINARY);
            EXPECT_EQ(chunk, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + c.chunks[i]));
            offset += c.chunks[i];
        }
    }
    // The largest 32-bit index is written in plain decimal, without padding or a sign.
    EXPECT_EQ(ChunkedPrinterData::chunkName(u"N", 4294967295u), u"N:4294967295");
}

TEST_F(ChunkedPrinterDataTest, SizeQueriesAndShortBuffers)
{
    const auto bytes = block(300);
    ASSERT_EQ(m_data.set(u"Blob", bytes.data(), bytes.size()), 1);
    uint32_t total = 0;
    // The size query answers from the count alone: 2 chunks x 248 = 496, although the value has
    // 300 bytes. Only a full read gives the exact total.
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 1);
    EXPECT_EQ(total, 496u);  // an upper bound

    std::vector<uint8_t> buffer(300);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 300, total), 1);
    EXPECT_EQ(total, 300u);
    EXPECT_EQ(buffer, bytes);

    total = 0;
    // 200 bytes cannot hold even the one full chunk, so the call fails and reports the upper bound
    // again.
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 200, total), 0);
    EXPECT_EQ(total, 496u);
    // Room for all full chunks but not the last one's bytes.
    total = 7;
    // 248 bytes fit and leave 12 for the last chunk's 52. This failure leaves the total as the
    // caller set it, so the total says nothing reliable after a 0.
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 260, total), 0);
    EXPECT_EQ(total, 7u);

    EXPECT_EQ(m_data.get(u"Missing", nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, DamagedValuesReadAsFailures)
{
    // 600 bytes make chunks of 248, 248 and 104, so the chunk damaged below is the middle one.
    const auto bytes = block(600);
    ASSERT_EQ(m_data.set(u"Blob", bytes.data(), bytes.size()), 1);
    std::vector<uint8_t> buffer(1000);
    uint32_t total = 0;

    // The chunk exists but has the wrong type; after the removal below it is missing altogether.
    // Either way the whole read fails.
    ASSERT_EQ(m_store.set(u"Blob:1", REG_DWORD, std::vector<uint8_t> {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 1000, total), 0);
    ASSERT_EQ(m_store.remove(u"Blob:1"), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 1000, total), 0);

    // A count far past what a value may hold is no value.
    ASSERT_EQ(m_store.set(u"Blob", REG_DWORD, std::vector<uint8_t> {0xFF, 0xFF, 0xFF, 0xFF}), ERROR_SUCCESS);
    // Even the size query refuses this count, whose product with 248 would not fit in the 32-bit
    // total.
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 0);
    // The bytes would be a valid count of 2, but the type is not REG_DWORD.
    ASSERT_EQ(m_store.set(u"Blob", REG_BINARY, std::vector<uint8_t> {2, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, AFailedWriteLeavesNoMixOfOldAndNewChunks)
{
    // Chunk names past ":9" exceed the longest value name the store takes.
    const std::u16string name(PrinterDataStore::kMaxValueNameChars - 2, u'n');
    const auto old = block(100);
    // With two characters to spare, names from ":0" to ":9" just fit, and this value needs only
    // ":0".
    ASSERT_EQ(m_data.set(name, old.data(), old.size()), 1);
    // Twelve full chunks and the empty closing one make 13, so the names from ":10" on are one
    // character too long.
    const auto large = block(248 * 12);
    EXPECT_EQ(m_data.set(name, large.data(), large.size()), 0);
    uint32_t total = 0;
    EXPECT_EQ(m_data.get(name, nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, ShorterValuesDropTheOldChunksAndHugeOnesAreRefused)
{
    const auto longer = block(1000), shorter = block(10);
    ASSERT_EQ(m_data.set(u"Blob", longer.data(), longer.size()), 1);
    // The first set left six values, the count and five chunks, so this one has to remove chunks 1
    // to 4.
    ASSERT_EQ(m_data.set(u"Blob", shorter.data(), shorter.size()), 1);
    EXPECT_EQ(raw().size(), 2u);  // the count and one chunk

    // Too many chunks: refused before anything is touched.
    std::vector<uint8_t> huge(uint64_t(ChunkedPrinterData::kMaxChunks) * ChunkedPrinterData::kChunkBytes);
    // This many full chunks need an empty closing chunk as well, which makes one more than
    // kMaxChunks.
    EXPECT_EQ(m_data.set(u"Blob", huge.data(), huge.size()), 0);
    std::vector<uint8_t> buffer(10);
    uint32_t total = 0;
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 10, total), 1);
    EXPECT_EQ(buffer, shorter);
}

// The graphics engine's printer-data calls have no removal: the count is set
// to 0 first instead, which reads as missing until the new count is written.
class NoRemovalStore final : public kv::host::PrinterValueStore {
public:
    LONG get(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const override
    {
        return store.get(name, type, data);
    }
    LONG set(std::u16string_view name, DWORD type, std::span<const uint8_t> data) override
    {
        // Once the countdown reaches 0 it stays there, so every later set fails too.
        if (setsBeforeFailure == 0) return ERROR_NOT_ENOUGH_QUOTA;
        --setsBeforeFailure;
        return store.set(name, type, data);
    }
    LONG remove(std::u16string_view) override { return ERROR_NOT_SUPPORTED; }

    // Public, so a test can look at the raw values behind the wrapper.
    PrinterDataStore store {"KV No Removal"};
    uint32_t setsBeforeFailure = UINT32_MAX;
};

TEST_F(ChunkedPrinterDataTest, WithoutRemovalAFailedWriteStillLeavesTheValueMissing)
{
    const auto old = block(600), shorter = block(10), next = block(300);
    const struct {
        // Writing 300 bytes takes four sets: the count's 0, two chunks and the final count. With 3
        // allowed, both chunks are written but the count still stands at 0.
        uint32_t setsBeforeFailure;  // of the second write: the count's 0, chunks, the count
        bool written;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setsBeforeFailure);
        kv::test::TempStateRoot root;
        NoRemovalStore store;
        ChunkedPrinterData data(store);
        ASSERT_EQ(data.set(u"Blob", old.data(), old.size()), 1);
        // Limited only after the old value is stored, so the countdown covers the second write
        // alone.
        store.setsBeforeFailure = c.setsBeforeFailure;
        EXPECT_EQ(data.set(u"Blob", next.data(), next.size()), c.written ? 1 : 0);
        std::vector<uint8_t> buffer(600);
        uint32_t total = 0;
        // A refused first set leaves the old value whole; any later failure none.
        const bool untouched = c.setsBeforeFailure == 0;
        // The buffer holds all 600 old bytes, so a 0 here means the value is missing and not that
        // the buffer was short.
        EXPECT_EQ(data.get(u"Blob", buffer.data(), 600, total), c.written || untouched ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + total), next);
        }
    }

    // A shorter value leaves the old value's third chunk behind, never read.
    NoRemovalStore store;
    ChunkedPrinterData data(store);
    ASSERT_EQ(data.set(u"Blob", old.data(), old.size()), 1);
    ASSERT_EQ(data.set(u"Blob", shorter.data(), shorter.size()), 1);
    std::vector<uint8_t> buffer(600);
    uint32_t total = 0;
    // The new count of 1 ends the read after chunk 0, whatever lies under the higher indexes.
    ASSERT_EQ(data.get(u"Blob", buffer.data(), 600, total), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + total), shorter);
    DWORD type = 0;
    std::vector<uint8_t> stale;
    EXPECT_EQ(store.store.get(u"Blob:2", type, stale), ERROR_SUCCESS);
}

}  // namespace
