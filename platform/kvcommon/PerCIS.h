#pragma once
#include "platform/win/WinTypes.h"

#include <filesystem>

// A per-user settings store of named 16-bit words, 32-bit words and strings.
// Names compare ignoring letter case. Every call reads the store afresh and
// every store rewrites it atomically, so two open stores of one user (in one
// process or in two) see each other's writes.
class PerCIS {
public:
    // The stored value of the name into value, or, when the name holds no
    // value of that width, stores *value and keeps it. TRUE unless the store
    // is unusable or the write fails.
    BOOL RetrieveOrStoreWord(const char* name, WORD* value);
    BOOL RetrieveOrStoreDWord(const char* name, DWORD* value);
    BOOL StoreWord(const char* name, WORD value);
    BOOL StoreDWord(const char* name, DWORD value);
    BOOL StoreStr(const char* name, const char* value);
    // The string into buffer (size characters, cut and terminated); FALSE and
    // an empty buffer when the name holds no string.
    BOOL RetrieveStr(const char* name, char* buffer, DWORD size);

protected:
    // The store in the given file; error is 0 when it is usable, else an
    // ERROR_ code, and every call then fails.
    PerCIS(std::filesystem::path file, LONG* error);
    ~PerCIS() = default;

private:
    std::filesystem::path m_file;
    bool m_usable = false;
};

// The toolbox's store for the current user (the host's user name), kept under
// the state root.
class PerToolbox : public PerCIS {
public:
    explicit PerToolbox(LONG* error);
};
