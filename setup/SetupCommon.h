#pragma once
// Helpers shared by the installer helper's functions.
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::setup {

// The platform kind: 0 when the version cannot be read or the platform is
// neither of the two, 1 Windows 9x, 2 Windows NT.
enum PlatformKindValue : int {
    ePlatform_Unknown = 0,
    ePlatform_9x = 1,
    ePlatform_NT = 2
};
int PlatformKind();
bool IsNT5OrLater();  // the NT platform with a major version above 4

// The first path part and the second with exactly one separator between them.
std::string AppendPath(std::string_view first, std::string_view second);

// Windows' case-insensitive comparison of names in the ANSI code page.
bool SameName(std::string_view a, std::string_view b);

// Names from the caller that become spooler names, INI keys and values or
// paths: printer names hold no control characters, backslashes or commas;
// port names no control characters, commas or '='. Both are shorter than
// MAX_PATH.
bool IsValidPrinterName(const char* name);
bool IsValidPortName(const char* name);

// Copies text with its NUL when it fits in size bytes.
[[nodiscard]] bool CopyOut(std::string_view text, char* buffer, uint32_t size);

// The records of a sized spooler call, fetched with the size the spooler asks
// for (again while it reports a short buffer, as the state may grow between
// calls). `call(buffer, size, &needed, &returned)` answers the call's BOOL.
struct Records {
    bool ok = false;            // the call succeeded
    bool emptyAtFirst = false;  // the size query alone succeeded: nothing to list
    DWORD count = 0;
    std::vector<uint64_t> storage;  // 8-byte aligned, as the spooler's records need

    template <class T>
    const T* as() const
    {
        return reinterpret_cast<const T*>(storage.data());
    }
};

template <class Call>
Records FetchRecords(Call call)
{
    constexpr int kAttempts = 4;
    Records r;
    DWORD needed = 0, returned = 0;
    if (call(nullptr, 0, &needed, &returned)) {
        r.ok = r.emptyAtFirst = true;
        return r;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return r;
        r.storage.assign(needed / sizeof(uint64_t) + 1, 0);
        if (call(reinterpret_cast<LPBYTE>(r.storage.data()), needed, &needed, &returned)) {
            r.ok = true;
            r.count = returned;
            return r;
        }
    }
    return r;
}

// Runs an exported function's body; an exception becomes its failure result.
template <class F>
int32_t Guarded(int32_t failure, F&& body)
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace kv::setup
