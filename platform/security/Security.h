#pragma once
// Access tokens and security identifiers, as far as a program asks whom it
// runs as. The token of the process holds the groups of the host's user:
// everyone, the users, and the administrators when the host configuration
// counts the user as one (HostConfig::isAdministrator). No thread
// impersonates, so a thread never has a token of its own.
#include "platform/win/WinTypes.h"

using PSID = void*;
using PHANDLE = HANDLE*;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_WORLD_RID = 0;
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];  // GroupCount of them
};
inline constexpr DWORD SE_GROUP_ENABLED = 0x4;

enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups = 2
};

inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_READ = 0x00020008;
inline constexpr LONG ERROR_NO_TOKEN = 1008;

// Pseudo-handles of the calling thread and process, never closed.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// Always fails with ERROR_NO_TOKEN for the calling thread (no thread
// impersonates); ERROR_INVALID_HANDLE for any other handle.
BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// The calling process's token, closed with CloseHandle.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// TokenGroups only: a TOKEN_GROUPS record with the SIDs after it, in the
// caller's buffer. A buffer that is too small fails with
// ERROR_INSUFFICIENT_BUFFER and *ReturnLength tells the size needed.
BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
    DWORD TokenInformationLength, PDWORD ReturnLength);

// A SID of the authority and up to eight sub-authorities; freed with FreeSid.
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
    DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
    DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
BOOL EqualSid(PSID pSid1, PSID pSid2);
// Null.
PSID FreeSid(PSID pSid);
