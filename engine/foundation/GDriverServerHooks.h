#pragma once
#include <cstdint>

// What the fatal error reporter and the out-of-memory handler ask of the
// driver server. The driver server installs its operations when it is made
// and clears them when it goes; while none are installed a purge frees
// nothing and a fatal shutdown has nothing to shut down.
struct GDriverServerHooks {
    // Marks the server as failing and drops its cached objects.
    void (*fatalShutdown)() = nullptr;
    // Frees cached memory; non-zero when something was freed.
    uint32_t (*purgeMemory)() = nullptr;

    static GDriverServerHooks& current();
};
