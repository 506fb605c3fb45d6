#include "engine/host/ChunkedPrinterData.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using kv::host::ChunkedPrinterData;
using kv::platform::PrinterDataStore;

class ChunkedPrinterDataTest : public ::testing::Test {
protected:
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
        EXPECT_EQ(m_store.enumerate(values), ERROR_SUCCESS);
        std::vector<std::pair<std::u16string, std::vector<uint8_t>>> out;
        for (const auto& v : values)
            out.emplace_back(v.name, v.data);
        return out;
    }

    kv::test::TempStateRoot m_root;
    PrinterDataStore m_store {"KV Chunks"};
    ChunkedPrinterData m_data {m_store};
};

TEST_F(ChunkedPrinterDataTest, SplitsIntoChunksOf248BytesWithTheCountFirstInName)
{
    const struct {
        size_t size;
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
        kv::test::TempStateRoot root;
        PrinterDataStore store("KV Chunks");
        const auto bytes = block(c.size);
        ASSERT_EQ(ChunkedPrinterData(store).set(u"Blob", bytes.data(), bytes.size()), 1);

        DWORD type = 0;
        std::vector<uint8_t> count;
        ASSERT_EQ(store.get(u"Blob", type, count), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        const auto n = static_cast<uint8_t>(c.chunks.size());
        EXPECT_EQ(count, (std::vector<uint8_t> {n, 0, 0, 0}));
        size_t offset = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            std::vector<uint8_t> chunk;
            ASSERT_EQ(store.get(u"Blob:" + std::u16string(1, char16_t(u'0' + i)), type, chunk), ERROR_SUCCESS);
            EXPECT_EQ(type, REG_BINARY);
            EXPECT_EQ(chunk, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + c.chunks[i]));
            offset += c.chunks[i];
        }
    }
    EXPECT_EQ(ChunkedPrinterData::chunkName(u"N", 4294967295u), u"N:4294967295");
}

TEST_F(ChunkedPrinterDataTest, SizeQueriesAndShortBuffers)
{
    const auto bytes = block(300);
    ASSERT_EQ(m_data.set(u"Blob", bytes.data(), bytes.size()), 1);
    uint32_t total = 0;
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 1);
    EXPECT_EQ(total, 496u);  // an upper bound

    std::vector<uint8_t> buffer(300);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 300, total), 1);
    EXPECT_EQ(total, 300u);
    EXPECT_EQ(buffer, bytes);

    total = 0;
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 200, total), 0);
    EXPECT_EQ(total, 496u);
    // Room for all full chunks but not the last one's bytes.
    total = 7;
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 260, total), 0);
    EXPECT_EQ(total, 7u);

    EXPECT_EQ(m_data.get(u"Missing", nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, DamagedValuesReadAsFailures)
{
    const auto bytes = block(600);
    ASSERT_EQ(m_data.set(u"Blob", bytes.data(), bytes.size()), 1);
    std::vector<uint8_t> buffer(1000);
    uint32_t total = 0;

    ASSERT_EQ(m_store.set(u"Blob:1", REG_DWORD, std::vector<uint8_t> {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 1000, total), 0);
    ASSERT_EQ(m_store.remove(u"Blob:1"), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 1000, total), 0);

    // A count far past what a value may hold is no value.
    ASSERT_EQ(m_store.set(u"Blob", REG_DWORD, std::vector<uint8_t> {0xFF, 0xFF, 0xFF, 0xFF}), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 0);
    ASSERT_EQ(m_store.set(u"Blob", REG_BINARY, std::vector<uint8_t> {2, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(m_data.get(u"Blob", nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, AFailedWriteLeavesNoMixOfOldAndNewChunks)
{
    // Chunk names past ":9" exceed the longest value name the store takes.
    const std::u16string name(PrinterDataStore::kMaxValueNameChars - 2, u'n');
    const auto old = block(100);
    ASSERT_EQ(m_data.set(name, old.data(), old.size()), 1);
    const auto large = block(248 * 12);
    EXPECT_EQ(m_data.set(name, large.data(), large.size()), 0);
    uint32_t total = 0;
    EXPECT_EQ(m_data.get(name, nullptr, 0, total), 0);
}

TEST_F(ChunkedPrinterDataTest, ShorterValuesDropTheOldChunksAndHugeOnesAreRefused)
{
    const auto longer = block(1000), shorter = block(10);
    ASSERT_EQ(m_data.set(u"Blob", longer.data(), longer.size()), 1);
    ASSERT_EQ(m_data.set(u"Blob", shorter.data(), shorter.size()), 1);
    EXPECT_EQ(raw().size(), 2u);  // the count and one chunk

    // Too many chunks: refused before anything is touched.
    std::vector<uint8_t> huge(uint64_t(ChunkedPrinterData::kMaxChunks) * ChunkedPrinterData::kChunkBytes);
    EXPECT_EQ(m_data.set(u"Blob", huge.data(), huge.size()), 0);
    std::vector<uint8_t> buffer(10);
    uint32_t total = 0;
    EXPECT_EQ(m_data.get(u"Blob", buffer.data(), 10, total), 1);
    EXPECT_EQ(buffer, shorter);
}

}  // namespace
