#pragma once
class CKVIORegistry;

// The I/O utilities library's values of the parallel port.
inline constexpr const char* kDataLinkModeValue = "MaximumDataLinkOutputMode";
inline constexpr const char* kSafeModeValue = "EnableSafeMode";

// Whether the user may change the toolbox's alert settings: on the 9x family
// everybody; otherwise when the administrators group is among the groups of
// the thread's token, or of the process's when the thread has none. 1 or 0.
int IsAdministrator();

// The I/O utilities library's registry object of the "LPT" port for the
// model of the first supported printer (its device-ID model string). Loads
// KVZIOLIB by name, which stays loaded; null without the library, one of its
// three entries or an object.
CKVIORegistry* OpenPortRegistry();
