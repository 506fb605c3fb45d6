#pragma once
#include <cstddef>
#include <cstdint>

// Plays a printer on the port device of LPT1 under the current state root,
// answering from the bytes, while the local PML mechanism reads the link
// state and the device ID, gets, sets, registers and unregisters traps,
// drains traps and resets the port over the real port-device socket; aborts
// on a broken invariant. The bytes are chunks, each a length byte and that
// many bytes (the last one cut where the input ends): each read of the port
// answers the next chunk, which may hold several messages or part of one,
// and each device control the next chunk as its output. Once the chunks run
// out, reads answer nothing and controls fail.
void FuzzPMLTransport(const uint8_t* data, size_t size);
