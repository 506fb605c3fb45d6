#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

// The context-help topics of a dialog's controls, from a help-map resource
// (RT_RCDATA): 4-byte records, each a 16-bit control id and a 16-bit help
// topic, little-endian; a trailing partial record is ignored.
class CHelpIdMap {
public:
    // Replaces the map with the resource's pairs; a missing resource leaves
    // it empty.
    void Load(HMODULE module, uint32_t resourceId);
    // The topic of the first pair with the control id; 0 when there is none.
    uint32_t Lookup(uint32_t controlId) const;
    void Clear() { m_pairs.clear(); }
    void Free() { m_pairs = {}; }
    size_t Count() const { return m_pairs.size(); }

private:
    std::vector<std::pair<uint32_t, uint32_t>> m_pairs;
};
