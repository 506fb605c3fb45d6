#pragma once
// The run-time of the rendering driver's image, in the form it takes in a
// shared library: the loader constructs the static objects of the image
// (the engine's among them) when it maps the library and ends them when it
// unmaps it, on the host heap. What remains for start-up is the image's own
// table of initialisers, run in order, and an exit list, run last registered
// first at stop.

// One initialiser or exit handler.
using KMRoutine = void (*)();

// Runs the image's initialisers; answers 1.
int KMRuntimeStart();
// Calls each entry from `first` up to, not including, `end`; null entries
// are skipped.
void KMCallInitTable(const KMRoutine* first, const KMRoutine* end);
// Runs the exit handlers; answers 1.
int KMRuntimeStop();
// Runs and forgets the exit handlers registered so far, last first.
void KMRunExitHandlers();
// Registers a handler for the next stop: 1, or 0 when the list is full.
int KMAtExit(KMRoutine handler);
// Passes the format and its arguments to EngDebugPrint with an empty prefix.
void KMDebugPrint(const char* format, ...);
