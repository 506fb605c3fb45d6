#pragma once
#include "platform/gdi/Winddi.h"

// The two entries the graphics engine calls by name, the only ones the
// driver's library exports.
extern "C" {
// Refuses an engine older than 0x20000 and a record smaller than its own
// size; otherwise fills the record (driver version 0x20000, the 26 entries)
// and starts the driver's process-wide services: the platform services
// (kept across a disable), the out-of-memory handler, the driver server
// (kept too), the TrueType pool, the font database lock and the spooler
// provider "Basic Spooler". An exception while it runs answers FALSE.
BOOL DrvEnableDriver(ULONG engineVersion, ULONG recordSize, DRVENABLEDATA* record);
// Stops them again: the cached and every registered device are deleted,
// the provider goes, then the font lock, the pool and the out-of-memory
// handler, and the run-time's exit handlers run.
void DrvDisableDriver();
}

inline constexpr ULONG kDriverVersion = 0x20000;
inline constexpr ULONG kDriverFunctionCount = 26;
inline constexpr char kSpoolerProviderName[] = "Basic Spooler";

// The address of the driver's table of DDI entries and its count; answers 1.
int GetDriverFunctionTable(DRVFN** table, ULONG* count);
// The purge step for memory that runs out: the driver server gives back what
// it caches, and goes into fatal shutdown when that was nothing.
void PurgeDriverServer();
