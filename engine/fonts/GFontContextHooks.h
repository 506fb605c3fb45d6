#pragma once
#include <cstdint>

class GFontDatabase;
class GJobContext;

// What fonts ask of the job contexts and the driver server: the handle that
// identifies a job's context, its font database, and the context a stored
// handle names. The driver server installs them; while none are installed a
// context has handle 0 and no database, and no handle names a context, so
// written fonts join no database and restored ones find no body.
struct GFontContextHooks {
    uint32_t (*contextHandle)(GJobContext* context) = nullptr;
    GFontDatabase* (*fontDatabase)(GJobContext* context) = nullptr;
    GJobContext* (*lookupContext)(uint32_t handle) = nullptr;

    static GFontContextHooks& current();
    // The answers of the installed hooks, or the defaults above.
    static uint32_t handleOf(GJobContext* context);
    static GFontDatabase* databaseOf(GJobContext* context);
    static GJobContext* contextOf(uint32_t handle);
};
