#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over the comma lists of the web-update records:
// the first byte is the record count, the rest a list. The items are the
// texts between commas, each before a comma, never more than the count; each
// one's record keeps it cut and terminated, whatever it holds.
void fuzzCommaList(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
