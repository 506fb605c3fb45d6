#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over status bus records as they arrive from
// another module or machine: the bytes are read as each record kind; a
// record that reads must write back to the same bytes, and event records
// that read are fed through an event list, whose order and count must hold.
void fuzzBusRecords(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
