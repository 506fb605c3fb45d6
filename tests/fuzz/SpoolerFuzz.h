#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Bodies of the fuzz targets over the spooler's stored state and its job
// records: each reads the bytes as the spooler would and aborts when a record
// that reads does not write back to text that reads to the same record.
void fuzzSpoolerState(const uint8_t* data, size_t size);
void fuzzSpoolJob(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
