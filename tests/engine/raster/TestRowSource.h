#pragma once
#include "engine/raster/GScanLineStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// A first stage that hands out fixed rows, each with its repeat count, over
// given bounds and depth; it reports length 0 after the last row. With
// lendEvery n, every n-th row asked for by lendRow (from the first) is lent
// from a block of its own exactly as long, so that a read past its end is
// caught.
class TestRowSource : public GScanLineStage {
public:
    struct Row {
        std::vector<uint8_t> bytes;
        uint8_t repeat = 1;
    };

    TestRowSource(GRect rect, uint8_t bits, std::vector<Row> rows) : m_rect(rect), m_bits(bits), m_rows(std::move(rows))
    {
        for (const auto& row : m_rows) {
            m_largest = std::max<uint32_t>(m_largest, static_cast<uint32_t>(row.bytes.size()));
            m_blocks.push_back(std::make_unique<uint8_t[]>(row.bytes.size()));
            std::copy(row.bytes.begin(), row.bytes.end(), m_blocks.back().get());
        }
    }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override
    {
        rowNumber = static_cast<int16_t>(m_next);
        repeatCount = 1;
        rowsCovered = 1;
        if (m_next >= m_rows.size()) {
            length = 0;
            return 0;
        }
        const Row& row = m_rows[m_next++];
        std::memcpy(buffer, row.bytes.data(), row.bytes.size());
        length = static_cast<uint32_t>(row.bytes.size());
        repeatCount = row.repeat;
        return 0;
    }
    const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status) override
    {
        if (lendEvery == 0 || m_next >= m_rows.size() || m_next % lendEvery != 0)
            return GScanLineStage::lendRow(buffer, rowNumber, length, repeatCount, rowsCovered, status);
        status = 0;
        rowNumber = static_cast<int16_t>(m_next);
        rowsCovered = 1;
        repeatCount = m_rows[m_next].repeat;
        length = static_cast<uint32_t>(m_rows[m_next].bytes.size());
        return m_blocks[m_next++].get();
    }
    void skipRows(int16_t count) override
    {
        ++skipCalls;
        skipped += count;
        m_next += static_cast<size_t>(count);
    }
    uint32_t bytesPerRow() override { return m_largest; }
    void bounds(GRect& out) override { out = m_rect; }
    uint8_t bitsPerPixel() override { return m_bits; }

    int skipCalls = 0;
    int skipped = 0;
    size_t lendEvery = 0;

private:
    GRect m_rect;
    uint8_t m_bits;
    std::vector<Row> m_rows;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;  // the rows to lend
    size_t m_next = 0;
    uint32_t m_largest = 0;
};

// What a stage reports for one getRow call.
struct TestStageRow {
    std::vector<uint8_t> bytes;
    int16_t number = 0;
    uint8_t repeat = 0;
    uint8_t covered = 0;
};

// Pulls rows from a prepared stage until it reports length 0 (or `limit`
// rows), in buffers of its bytesPerRow. With `exactly`, pulls `limit` rows
// and keeps empty ones.
inline std::vector<TestStageRow> pullRows(GScanLineStage& stage, size_t limit = 64, bool exactly = false)
{
    std::vector<TestStageRow> rows;
    while (rows.size() < limit) {
        std::vector<uint8_t> buffer(stage.bytesPerRow() + 1, 0xCD);
        TestStageRow row;
        uint32_t length = 0;
        EXPECT_EQ(stage.getRow(buffer.data(), row.number, length, row.repeat, row.covered), 0);
        if (length == 0 && !exactly) break;
        EXPECT_LE(length, stage.bytesPerRow());
        EXPECT_EQ(buffer[stage.bytesPerRow()], 0xCD) << "wrote past bytesPerRow";
        row.bytes.assign(buffer.begin(), buffer.begin() + length);
        rows.push_back(row);
    }
    return rows;
}
