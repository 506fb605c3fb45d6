// Access tokens: the groups of the host's user, with the administrators
// among them only when the host counts the user as one.
#include "platform/security/Security.h"

#include "platform/win/Handles.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The token's groups, as SIDs to compare with.
std::vector<PSID> groupsOfProcessToken(std::vector<uintptr_t>& buffer)
{
    // Asks for the size first, then for the data. The returned SIDs point into buffer, so the
    // caller must keep it alive and unchanged while using them; closing the token doesn't affect
    // them.
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Whole words keep the record aligned, and the extra one covers a remainder: with 8-byte
    // words, needed = 20 gives 20 / 8 + 1 = 3 words, or 24 bytes.
    buffer.assign(needed / sizeof(uintptr_t) + 1, 0);
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), needed - 1, &needed)) << "one byte short";
    EXPECT_TRUE(GetTokenInformation(
        token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(uintptr_t)), &needed));
    EXPECT_TRUE(CloseHandle(token));
    std::vector<PSID> groups;
    auto* record = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < record->GroupCount; ++i)
        groups.push_back(record->Groups[i].Sid);
    return groups;
}

// Builds the built-in domain's SID for alias and looks for an equal one. Equal content counts, not
// equal pointers, and the attributes of a group entry aren't looked at.
bool hasGroup(const std::vector<PSID>& groups, DWORD alias)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID wanted = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, alias, 0, 0, 0, 0, 0, 0, &wanted));
    bool found = false;
    for (PSID group : groups)
        found = found || EqualSid(group, wanted);
    FreeSid(wanted);
    return found;
}

TEST(SecurityTest, TheProcessTokenHoldsTheAdministratorsOnlyForAnAdministrator)
{
    kv::test::TempStateRoot root;
    const struct {
        const char* setting;
        bool administrator;
    } identities[] = {{"1", true}, {"YES", true}, {"0", false}, {"no", false}};
    // The token is opened anew in each round, after the setting has changed, so each answer
    // reflects the current value. The users group is there in both cases; just the administrators
    // come and go.
    for (const auto& identity : identities) {
        SCOPED_TRACE(identity.setting);
        ::setenv("KV_HOST_ADMINISTRATOR", identity.setting, 1);
        std::vector<uintptr_t> buffer;
        auto groups = groupsOfProcessToken(buffer);
        EXPECT_TRUE(hasGroup(groups, DOMAIN_ALIAS_RID_USERS));
        EXPECT_EQ(hasGroup(groups, DOMAIN_ALIAS_RID_ADMINS), identity.administrator);
    }
    ::unsetenv("KV_HOST_ADMINISTRATOR");
}

TEST(SecurityTest, AThreadHasNoTokenOfItsOwn)
{
    // Starts non-null so that the check below proves the failed call cleared it.
    HANDLE token = reinterpret_cast<HANDLE>(uintptr_t {1});
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    // The error code has to be read before another call can replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_EQ(token, nullptr);
    EXPECT_FALSE(OpenProcessToken(GetCurrentThread(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(GetCurrentProcess(), TokenGroups, nullptr, 0, &needed)) << "not a token";
}

TEST(SecurityTest, SidsAreEqualByAuthorityAndEverySubAuthority)
{
    // Each further SID differs from administrators in one respect. again has the same two counted
    // values and nines in the unused places; longer adds a third sub-authority of zero, which
    // still makes it a different SID.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
    PSID administrators = nullptr, users = nullptr, again = nullptr, worldAdmins = nullptr, longer = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &administrators));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 545, 0, 0, 0, 0, 0, 0, &users));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 9, 9, 9, 9, 9, 9, &again));
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 2, 32, 544, 0, 0, 0, 0, 0, 0, &worldAdmins));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 3, 32, 544, 0, 0, 0, 0, 0, 0, &longer));
    EXPECT_TRUE(EqualSid(administrators, again)) << "only the counted sub-authorities count";
    EXPECT_FALSE(EqualSid(administrators, users));
    EXPECT_FALSE(EqualSid(administrators, worldAdmins));
    EXPECT_FALSE(EqualSid(administrators, longer));
    PSID none = nullptr;
    // A SID made here holds one to eight sub-authorities, so counts of 9 and 0 are both refused.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 0, 0, 0, 0, 0, 0, 0, 0, 0, &none));
    // FreeSid returns null on success.
    for (PSID sid : {administrators, users, again, worldAdmins, longer})
        EXPECT_EQ(FreeSid(sid), nullptr);
}

}  // namespace
