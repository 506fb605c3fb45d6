#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over the toolbox's command line: the bytes are the
// text. Parsing must keep every text inside its field, set flags to 0 or 1,
// give the same record twice, and read back the port and printer that a
// "-D port,printer" switch built from them names.
void fuzzCommandLine(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
