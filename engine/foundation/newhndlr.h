#pragma once
#include <cstdint>

// The engine's out-of-memory handler. When an allocation fails it gives back
// a reserve block, asks the driver server to purge its caches, takes a new
// reserve and lets the allocation retry; with no reserve left, or nothing
// purged, it throws std::bad_alloc: the allocation fails and the process
// goes on.

// Installs the handler (once) and takes a reserve of `reserveSize` bytes
// (0 keeps the current size, 1024 at first). Without active platform
// services nothing is installed.
extern "C" void InstallNewHandler(uint32_t reserveSize);
// Puts back the handler that was replaced, frees the reserve and the lock.
extern "C" void RemoveNewHandler();

namespace newhndlr {

// For tests and diagnostics: the reserve's size, whether a block is held
// and whether the engine's handler is the installed one.
uint32_t reserveSize();
bool hasReserve();
bool isInstalled();

}  // namespace newhndlr
