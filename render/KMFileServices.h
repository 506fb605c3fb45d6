#pragma once
// The engine's named files (spool pages, font databases, the TrueType pool)
// on the driver's native file calls: while the run-time runs, RWFile opens,
// reads, writes, seeks, cuts, measures and removes its files through
// KMNtdll.h instead of the C library. Without the native binding every open
// and remove fails, so the engine's file users report their files failed.
//
// An update's journal ("<file>-journal") goes the same way. The native
// functions offer no flush: each native write hands its bytes to the system
// at once, so a sync of a native stream pushes out what stdio holds and does
// not force the file to the disk. A job's spool folder ("kvspool.*") stays
// with the platform (JobFolder): the native create call makes files only,
// and the folder's lock, which tells a live job's folder from a dead one's,
// has no native counterpart.
#include "platform/rw/RWFileServices.h"

// The native calls as file services.
const RWFileServices& KMNativeFileServices();
// An initialiser of the run-time: installs the native file services and
// registers KMStopFileServices for the stop.
void KMStartFileServices();
// Puts the C library's services back.
void KMStopFileServices();
