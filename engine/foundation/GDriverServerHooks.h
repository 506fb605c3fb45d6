#pragma once
#include <cstdint>

class GHostContext;
class GJobContext;

// What the engine asks of the driver server without depending on it: the
// fatal error reporter, the out-of-memory handler and stored document starts.
// The driver server installs its operations when it is made and clears them
// when it goes; while none are installed a purge frees nothing, a fatal
// shutdown has nothing to shut down, no job context has a handle and no
// handle names a job context or a host context.
struct GDriverServerHooks {
    // Marks the server as failing and drops its cached objects.
    void (*fatalShutdown)() = nullptr;
    // Frees cached memory; non-zero when something was freed.
    uint32_t (*purgeMemory)() = nullptr;
    // The handle under which the server knows a job context; 0 for none.
    uint32_t (*contextHandle)(const GJobContext* context) = nullptr;
    // The job context registered under a handle, looked up under the
    // server's lock; null for none.
    GJobContext* (*lookupContext)(uint32_t handle) = nullptr;
    // The host context of a registered job context; null for none.
    GHostContext* (*hostContextOf)(const GJobContext* context) = nullptr;
    // The application flags of a job context's driver; 0 for none.
    uint32_t (*applicationFlagsOf)(const GJobContext* context) = nullptr;
    // Whether a job context's PostScript job lays its pages out itself (a
    // booklet or several pages a sheet); 0 for none.
    int32_t (*postScriptLayoutOf)(const GJobContext* context) = nullptr;

    static GDriverServerHooks& current();
};
