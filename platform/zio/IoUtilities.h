#pragma once
// KVZIOLIB: the I/O utilities library, loaded by name ("KVZIOLIB.dll"). It
// keeps settings of the parallel-port driver as 32-bit values per port and
// printer model in the registry, under
// HKEY_LOCAL_MACHINE\SOFTWARE\Korvane\IO Utilities\<port>\<model> (without
// the model part for a port's own values). A backslash in a port or model
// name becomes an underscore, so a name never reaches another key.
#include "platform/win/WinTypes.h"

// A registry object of the library: the values of one port and model. The
// library owns it; it stays valid until the library is unloaded.
class CKVIORegistry {
public:
    // The value of the name into *value, which holds the default going in: an
    // absent value, or one of another type, leaves it. FALSE without a name
    // or a variable.
    virtual BOOL ReadDWord(const char* name, DWORD* value) = 0;
    // FALSE when the value cannot be stored.
    virtual BOOL WriteDWord(const char* name, DWORD value) = 0;

protected:
    ~CKVIORegistry() = default;
};

// The entries, by the names the library exports.
inline constexpr const char* kKVIORegistryEntry = "_KVIORegistry@8";
inline constexpr const char* kKVIoUtilitiesEntry = "_KVIoUtilities@0";
inline constexpr const char* kKVIORegistryModelEntry = "_KVIORegistryModel@8";
// A test's view of the library: how often it was started since it was loaded.
inline constexpr const char* kKVIoUtilitiesStartsEntry = "KVIoUtilitiesStarts";

extern "C" {
// Starts the library; TRUE.
using KVIoUtilitiesProc = BOOL (*)();
// The registry object of a port's own values; null without a port name.
// reserved must be 0.
using KVIORegistryProc = CKVIORegistry* (*)(const char* port, DWORD reserved);
// The registry object of a port for a printer model (its device-ID model
// string); null without a port name or model.
using KVIORegistryModelProc = CKVIORegistry* (*)(const char* port, const char* model);
using KVIoUtilitiesStartsProc = DWORD (*)();
}
