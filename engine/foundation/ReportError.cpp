/*
 * Prints one diagnostic line to stderr, then returns or ends the process according to severity.
 */
#include "engine/foundation/ReportError.h"

#include "engine/foundation/GDriverServerHooks.h"

#include <cstdio>
#include <cstdlib>

extern "C" void ReportError(int severity, uint16_t id, const char* sourceName, int line, const char* text)
{
    char message[256];
    if (severity == 2)
        std::snprintf(message, sizeof message,
            "There has been a critical error and the printer driver cannot continue.  Save your work, "
            "and exit the current application.  (Error id = %u)",
            unsigned(id));
    else
        std::snprintf(message, sizeof message, "Error id = %u  (No error string table, yet...)", unsigned(id));
    // Printed ahead of both exits, so the message is already out when the process aborts.
    std::fprintf(stderr, "%s(%d): %s%s%s\n", sourceName ? sourceName : "", line, message, text && *text ? " " : "",
        text ? text : "");
    if (severity == 1) std::abort();
    if (severity == 2) {
        // The hook is optional, and abort follows even if it returns.
        if (auto shutdown = GDriverServerHooks::current().fatalShutdown) shutdown();
        std::abort();
    }
}
