#pragma once
#include "platform/win/WinTypes.h"

// The operating-system family: 3 the Windows NT family, 2 Windows 9x.
inline constexpr int kCSOsNT = 3;
inline constexpr int kCSOs9x = 2;
int CSGetOSVersion();

// The host's computer and user name into buffer (size characters, cut and
// terminated); an empty buffer and FALSE when unknown.
BOOL CSGetComputerName(char* buffer, DWORD size);
BOOL CSGetDefaultUserName(char* buffer, DWORD size);

// A job identifier of 39 characters at most into out (40 characters): an
// eight-character prefix, then a part unique to the computer, the user, the
// process and the moment. Empty when either name is empty.
void CSGenerateJobID(char* out, const char* computer, DWORD computerLength, const char* user,
                     DWORD userLength);
