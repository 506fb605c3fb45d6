#include "toolbox/bus/CQueryRecord.h"

#include <array>

namespace {

struct QueryRow {
    uint16_t first, last;  // a run of ids with the same record
    uint32_t size;
    uint8_t head, tail;
};

// Searched in this order; ids 141, 142 and 300 have no row.
constexpr std::array<QueryRow, 30> kQueryTable = {{
    {202, 202, 250, 81, 82},
    {204, 204, 296, 97, 98},
    {205, 205, 296, 97, 98},
    {101, 101, 168, 165, 166},
    {102, 102, 16, 167, 168},
    {103, 103, 12, 169, 170},
    {104, 104, 24, 171, 172},
    {105, 108, 16, 175, 177},
    {109, 114, 240, 173, 174},
    {136, 136, 262, 199, 200},
    {115, 115, 8, 178, 179},
    {116, 122, 200, 180, 181},
    {123, 124, 32, 182, 183},
    {125, 125, 1024, 255, 255},
    {126, 126, 8, 184, 185},
    {127, 127, 16, 186, 187},
    {128, 128, 16, 188, 189},
    {129, 129, 42, 190, 191},
    {130, 131, 8, 178, 179},
    {132, 132, 32, 182, 183},
    {133, 133, 200, 180, 181},
    {134, 134, 8, 193, 194},
    {135, 135, 4, 195, 196},
    {137, 137, 8, 197, 198},
    {138, 138, 514, 201, 202},
    {145, 145, 514, 201, 202},
    {139, 139, 18, 203, 204},
    {140, 140, 18, 205, 206},
    {143, 143, 24, 207, 209},
    {144, 144, 24, 210, 211},
}};

const QueryRow* findRow(uint16_t queryId, uint8_t& head, uint8_t& tail)
{
    for (const QueryRow& row : kQueryTable) {
        if (queryId < row.first || queryId > row.last) continue;
        head = row.head;
        tail = row.tail;
        return &row;
    }
    return nullptr;
}

}  // namespace

CQueryRecord::CQueryRecord(uint16_t queryId, uint32_t size, uint8_t headTag, uint8_t tailTag)
    : m_buffer(size, 0), m_queryId(queryId), m_headTag(headTag), m_tailTag(tailTag)
{ }

std::unique_ptr<CQueryRecord> CreateQueryRecord(uint16_t queryId)
{
    uint8_t head = 0, tail = 0;
    const QueryRow* row = findRow(queryId, head, tail);
    if (!row) return nullptr;
    try {
        return std::make_unique<CQueryRecord>(queryId, row->size, head, tail);
    } catch (...) {
        return nullptr;
    }
}

uint32_t QueryResultSize(uint16_t queryId)
{
    uint8_t head = 0, tail = 0;
    const QueryRow* row = findRow(queryId, head, tail);
    return row ? row->size : 0;
}
