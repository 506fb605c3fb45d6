#pragma once
#include <cstdint>

// Fatal error IDs of the engine.
inline constexpr uint16_t kErrorOutOfMemory = 101;
inline constexpr uint16_t kErrorLockAcquire = 301;
inline constexpr uint16_t kErrorLockRelease = 302;
inline constexpr uint16_t kErrorUnknownHandle = 501;

// Reports a condition the engine cannot recover from. Severity 1 ends the
// process; severity 2 first tells the driver server to shut down; any other
// severity returns. The message, with the source file's base name and line,
// is traced to the standard error stream.
extern "C" void ReportError(int severity, uint16_t id, const char* sourceName, int line, const char* text);
