#pragma once
#include "platform/win/WinTypes.h"

class CISStringList;

// Reads one registry key: its subkey names and its values.
class CISReg {
public:
    // Opens the key whose path is the list's entries joined by backslashes,
    // below the root "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", for reading.
    // error is 0 when the key is open, else an ERROR_ code.
    CISReg(LONG* error, const char* root, const CISStringList* path);
    ~CISReg();
    CISReg(const CISReg&) = delete;
    CISReg& operator=(const CISReg&) = delete;

    // Appends the names of the key's subkeys; TRUE when the key is open.
    BOOL Retrieve(CISStringList* subkeys);
    // Reads a value into buffer (size bytes, cut to fit; text is terminated
    // inside the buffer) and its type into *type. FALSE when the key is not
    // open or the value is missing.
    BOOL Retrieve(const char* valueName, char* buffer, DWORD size, DWORD* type);

private:
    HKEY m_key = nullptr;
};
