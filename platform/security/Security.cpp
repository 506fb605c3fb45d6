/*
 * Answers the question whether the process runs as a member of a given group. A program tries
 * OpenThreadToken, falls back to OpenProcessToken, reads the groups with GetTokenInformation,
 * builds a SID to look for with AllocateAndInitializeSid and compares with EqualSid. Both SID
 * builders produce the same byte layout, which is what lets EqualSid compare raw memory. Tokens
 * live behind kernel handles, whereas SIDs from AllocateAndInitializeSid are plain heap blocks
 * that the caller frees.
 */
#include "platform/security/Security.h"

#include "platform/host/HostConfig.h"
#include "platform/win/Handles.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The pseudo-handles are fixed values recognised by comparison alone; they are not entered in the
// handle table here.
HANDLE const kPseudoProcessHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
HANDLE const kPseudoThreadHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
constexpr BYTE kSecuritySidRevision = 1;
constexpr size_t kSecuritySidHeader = 8;  // revision, count, six bytes of authority
constexpr BYTE kSecurityMaxSubAuthorities = 8;

// A SID as Windows lays it out: revision, sub-authority count, the 48-bit
// authority big-endian, then each sub-authority as a little-endian 32-bit word.
using SecuritySidBytes = std::vector<uint8_t>;

// The users group, authority 5 with sub-authorities 32 and 545, takes 8 + 4 * 2 = 16 bytes: 01 02,
// then 00 00 00 00 00 05, then 20 00 00 00 and 21 02 00 00.
SecuritySidBytes makeSecuritySid(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> subAuthorities)
{
    SecuritySidBytes sid(kSecuritySidHeader + 4 * subAuthorities.size());
    sid[0] = kSecuritySidRevision;
    sid[1] = static_cast<uint8_t>(subAuthorities.size());
    for (size_t i = 0; i < 6; ++i)
        sid[2 + i] = authority.Value[i];
    size_t at = kSecuritySidHeader;
    for (DWORD sub : subAuthorities)
        for (int shift = 0; shift < 32; shift += 8)
            sid[at++] = static_cast<uint8_t>(sub >> shift);
    return sid;
}

// The length follows from the count in byte 1, so the argument must be non-null and point to a
// complete SID.
size_t securitySidLength(const void* sid) { return kSecuritySidHeader + 4u * static_cast<const uint8_t*>(sid)[1]; }

// The group list is fixed when the token is made. A later change of the administrator setting
// shows only in tokens opened afterwards.
class AccessToken : public kv::platform::KernelObject {
public:
    AccessToken()
    {
        m_groups.push_back(makeSecuritySid(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}));
        m_groups.push_back(
            makeSecuritySid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}));
        if (kv::platform::HostConfig::isAdministrator())
            m_groups.push_back(
                makeSecuritySid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}));
    }
    const std::vector<SecuritySidBytes>& Groups() const { return m_groups; }

private:
    std::vector<SecuritySidBytes> m_groups;
};

}  // namespace

HANDLE GetCurrentThread() { return kPseudoThreadHandle; }

HANDLE GetCurrentProcess() { return kPseudoProcessHandle; }

BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD, BOOL, PHANDLE TokenHandle)
{
    // The output is cleared even on failure, so a caller that ignores the result does not keep an
    // old handle.
    if (TokenHandle) *TokenHandle = nullptr;
    SetLastError(ThreadHandle == kPseudoThreadHandle ? ERROR_NO_TOKEN : ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD, PHANDLE TokenHandle)
{
    // This check comes first because the pointer is written to right after it, before the process
    // handle is examined.
    if (!TokenHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *TokenHandle = nullptr;
    if (ProcessHandle != kPseudoProcessHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *TokenHandle = kv::platform::insertHandle(std::make_shared<AccessToken>());
    return *TokenHandle ? TRUE : FALSE;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
    DWORD TokenInformationLength, PDWORD ReturnLength)
{
    auto token = kv::platform::lookupHandleAs<AccessToken>(TokenHandle);
    if (!token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // ReturnLength is required even when the buffer is large enough, since the size is stored on
    // success too.
    if (TokenInformationClass != TokenGroups || !ReturnLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& groups = token->Groups();
    // TOKEN_GROUPS already contains one array element, so the header is measured up to Groups and
    // not with sizeof. With 8-byte pointers and two groups the head is 8 + 2 * 16 = 40 bytes; the
    // SIDs of 12 and 16 bytes bring the total to 68.
    size_t head = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    size_t needed = head;
    for (const auto& sid : groups)
        needed += sid.size();
    *ReturnLength = static_cast<DWORD>(needed);
    // Nothing is written to the buffer until it is known to hold everything, so callers can ask
    // with a null buffer first, allocate *ReturnLength bytes and call again.
    if (!TokenInformation || TokenInformationLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* bytes = static_cast<uint8_t*>(TokenInformation);
    auto* record = static_cast<TOKEN_GROUPS*>(TokenInformation);
    record->GroupCount = static_cast<DWORD>(groups.size());
    size_t at = head;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(bytes + at, groups[i].data(), groups[i].size());
        // Sid points into the caller's own buffer. It stays valid only as long as that buffer
        // does, must not go to FreeSid, and would still refer to the old place if the record were
        // copied elsewhere.
        record->Groups[i] = SID_AND_ATTRIBUTES {bytes + at, SE_GROUP_ENABLED};
        at += groups[i].size();
    }
    return TRUE;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
    DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
    DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid)
{
    // The upper limit also keeps the loop below inside the array of eight; a SID without
    // sub-authorities is refused.
    if (!pIdentifierAuthority || !pSid || nSubAuthorityCount == 0 || nSubAuthorityCount > kSecurityMaxSubAuthorities) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subAuthorities[kSecurityMaxSubAuthorities] = {nSubAuthority0, nSubAuthority1, nSubAuthority2,
        nSubAuthority3, nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    // Allocated as a uint8_t array because FreeSid releases it with the matching delete[].
    auto* sid = new uint8_t[kSecuritySidHeader + 4u * nSubAuthorityCount];
    sid[0] = kSecuritySidRevision;
    sid[1] = nSubAuthorityCount;
    std::memcpy(sid + 2, pIdentifierAuthority->Value, 6);
    // Bytes are stored low first by shifting, which gives the same layout on any host: 544 becomes
    // 20 02 00 00.
    for (BYTE i = 0; i < nSubAuthorityCount; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            sid[kSecuritySidHeader + 4u * i + static_cast<size_t>(shift / 8)] =
                static_cast<uint8_t>(subAuthorities[i] >> shift);
    *pSid = sid;
    return TRUE;
}

BOOL EqualSid(PSID pSid1, PSID pSid2)
{
    // A null SID equals nothing, not even another null.
    if (!pSid1 || !pSid2) return FALSE;
    size_t length = securitySidLength(pSid1);
    // The lengths are compared first so that memcmp never runs past the end of the shorter SID.
    return length == securitySidLength(pSid2) && std::memcmp(pSid1, pSid2, length) == 0 ? TRUE : FALSE;
}

PSID FreeSid(PSID pSid)
{
    // Accepts null, but otherwise only a pointer from AllocateAndInitializeSid.
    delete[] static_cast<uint8_t*>(pSid);
    return nullptr;
}
