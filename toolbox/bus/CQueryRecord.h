#pragma once
#include "toolbox/bus/BusApi.h"

#include <cstdint>
#include <memory>
#include <vector>

// One status query in flight: the query id and a zeroed result buffer of the
// size the query table gives for it, with the table's tag bytes.
class CQueryRecord {
public:
    CQueryRecord(uint16_t queryId, uint32_t size, uint8_t headTag, uint8_t tailTag);
    CQueryRecord(const CQueryRecord&) = delete;
    CQueryRecord& operator=(const CQueryRecord&) = delete;

    uint8_t* Buffer() { return m_buffer.data(); }
    const uint8_t* Buffer() const { return m_buffer.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_buffer.size()); }
    uint16_t QueryId() const { return m_queryId; }
    uint8_t HeadTag() const { return m_headTag; }
    uint8_t TailTag() const { return m_tailTag; }

private:
    std::vector<uint8_t> m_buffer;
    uint16_t m_queryId;
    uint8_t m_headTag;
    uint8_t m_tailTag;
};

// The record of a query id of the query table; null for an id the table lacks
// or when no memory is left.
std::unique_ptr<CQueryRecord> CreateQueryRecord(uint16_t queryId);

// The result size of a query id; 0 for an id the table lacks.
KVBUS_API uint32_t QueryResultSize(uint16_t queryId);
