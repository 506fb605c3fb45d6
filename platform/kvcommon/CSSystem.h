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
void CSGenerateJobID(char* out, const char* computer, DWORD computerLength, const char* user, DWORD userLength);

// Starts a program. The command line is split into the program and its
// arguments at blanks outside double quotes, and run without a shell. With a
// wait time, waits up to that many milliseconds for the program to end.
// show and flag are accepted for the callers' sake. 0 when the program
// started, else an ERROR_ code.
LONG CSCreateProcessEx(const char* commandLine, int show, DWORD waitMilliseconds, int flag);

// Path joining with the platform's separator, in MAX_PATH-byte buffers.
// CSPathCat appends name to path; CSPathBuild writes path and name into out.
// FALSE, with the buffer unchanged, when the result would not fit.
BOOL CSPathCat(char* path, const char* name);
BOOL CSPathBuild(char* out, const char* path, const char* name);
