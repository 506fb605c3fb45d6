#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over what another machine sends the bus's RPC
// server: the bytes are read as a request frame, and its input (or the bytes
// themselves) handed to the server routine with a shared and a watched
// printer's tickets held; the bus request inside also runs as one from a
// known machine. An answer must be nothing or a whole record of kind 2 with a
// result of 0 or 1 and a data size that fits, and no ticket may be left
// taken.
void fuzzItbExchange(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
