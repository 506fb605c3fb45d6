/*
 * Gives each status query a zeroed result buffer whose size and two tag bytes come from one
 * constant table. Creating a record and asking for a size go through the same search, so both
 * agree on which ids exist and how large their results are. The table is never written, so lookups
 * need no lock.
 */
#include "toolbox/bus/CQueryRecord.h"

#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/QueryRecordLayout.h"

#include <array>

namespace {

struct QueryRow {
    // Both ends are inclusive and a single id is repeated: 108 still falls in the run 105 to 108,
    // while 109 starts the next.
    uint16_t first, last;  // a run of ids with the same record
    uint32_t size;
    uint8_t head, tail;
};

// Searched in this order; ids 141, 142 and 300 have no row.
constexpr std::array<QueryRow, 30> kQueryTable = {{
    {202, 202, sizeof(MachineData), 81, 82},
    {204, 204, sizeof(EventRecord), 97, 98},
    {205, 205, sizeof(EventRecord), 97, 98},
    {101, 101, query_layout::SupplyInfo::kSize, 165, 166},
    {102, 102, query_layout::SupplyInfo2::kSize, 167, 168},
    {103, 103, query_layout::PrintHeadInfo::kSize, 169, 170},
    {104, 104, query_layout::DVCInfo::kSize, 171, 172},
    {105, 108, query_layout::LegacyMediaInfo::kSize, 175, 177},
    {109, 114, query_layout::HardwareInfo::kSize, 173, 174},
    {136, 136, query_layout::DeviceIdInfo::kSize, 199, 200},
    {115, 115, query_layout::PrintJobInfo::kSize, 178, 179},
    {116, 122, query_layout::PrintEngineInfo::kSize, 180, 181},
    {123, 124, query_layout::PSInfo::kSize, 182, 183},
    {125, 125, query_layout::NVRAMInfo::kSize, 255, 255},
    {126, 126, query_layout::RequiredMediaInfo::kSize, 184, 185},
    {127, 127, query_layout::TrayMediaInfo::kSize, 186, 187},
    {128, 128, query_layout::TrayMediaInfo::kSize, 188, 189},
    {129, 129, query_layout::LCDPanelInfo::kSize, 190, 191},
    {130, 131, query_layout::PrintJobInfo::kSize, 178, 179},
    {132, 132, query_layout::PSInfo::kSize, 182, 183},
    {133, 133, query_layout::PrintEngineInfo::kSize, 180, 181},
    {134, 134, query_layout::PagesPrintedInfo::kSize, 193, 194},
    {135, 135, query_layout::JobInfoState::kSize, 195, 196},
    {137, 137, query_layout::SupplyLevels::kSize, 197, 198},
    {138, 138, query_layout::NvramBlocks::kSize, 201, 202},
    {145, 145, query_layout::NvramBlocks::kSize, 201, 202},
    {139, 139, query_layout::ObjectText16::kSize, 203, 204},
    {140, 140, query_layout::ObjectText16::kSize, 205, 206},
    {143, 143, query_layout::OnePenPrinterInfo::kSize, 207, 209},
    {144, 144, query_layout::StatusWords::kSize, 210, 211},
}};

// Linear search in which the first row containing the id wins, so an overlapping row would hide a
// later one. Id 107 stops at the run 105 to 108 and yields the tags 175 and 177. head and tail are
// written only on a match.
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
        // Allocating the record or its buffer may throw; the catch below turns that into null,
        // which the caller cannot tell from an unknown id.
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
