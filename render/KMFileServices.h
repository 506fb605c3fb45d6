#pragma once
// The engine's named files (spool pages, font databases, the TrueType pool)
// on the driver's native file calls: while the run-time runs, RWFile opens,
// reads, writes, seeks, cuts, measures and removes its files through
// KMNtdll.h instead of the C library. Without the native binding every open
// and remove fails, so the engine's file users report their files failed.
#include "platform/rw/RWFileServices.h"

// The native calls as file services.
const RWFileServices& KMNativeFileServices();
// An initialiser of the run-time: installs the native file services and
// registers KMStopFileServices for the stop.
void KMStartFileServices();
// Puts the C library's services back.
void KMStopFileServices();
