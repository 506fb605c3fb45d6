/*
 * Checks small host helpers for OS family, computer name, job ids, path joining and process start.
 * The host's identity is steered through KV_HOST_ environment variables, which belong to the whole
 * process, so a case that sets one also clears it before it ends. Where a call writes to a buffer,
 * the cases look at what the buffer holds after a failure as well as after a success.
 */
#include "platform/kvcommon/CSSystem.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

TEST(CSSystemTest, ReportsTheNTFamilyUnlessA9xIdentityIsForced)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(CSGetOSVersion(), kCSOsNT);
    setenv("KV_HOST_PLATFORM", "9x", 1);
    EXPECT_EQ(CSGetOSVersion(), kCSOs9x);
    unsetenv("KV_HOST_PLATFORM");
}

TEST(CSSystemTest, NamesComeFromTheHostConfigurationAndAreCut)
{
    kv::test::TempStateRoot root;
    setenv("KV_HOST_COMPUTERNAME", "QUILLHOST", 1);
    // Six bytes hold five characters and the NUL, so "QUILLHOST" comes back as "QUILL" and still
    // counts as a success.
    char buffer[6];
    EXPECT_EQ(CSGetComputerName(buffer, sizeof buffer), TRUE);
    EXPECT_STREQ(buffer, "QUILL");
    unsetenv("KV_HOST_COMPUTERNAME");
    EXPECT_EQ(CSGetComputerName(buffer, 0), FALSE);
}

TEST(CSSystemTest, JobIdsAreUniqueAndFitTheirBuffer)
{
    char first[40], second[40];
    CSGenerateJobID(first, "HOST", 4, "user", 4);
    CSGenerateJobID(second, "HOST", 4, "user", 4);
    EXPECT_GT(std::strlen(first), 8u);
    EXPECT_LT(std::strlen(first), 40u);
    EXPECT_STRNE(first, second);

    // The buffer still holds the id made above, so the empty string shows that a refused call
    // clears it.
    CSGenerateJobID(first, "", 0, "user", 4);
    EXPECT_STREQ(first, "");
    CSGenerateJobID(first, "HOST", 4, nullptr, 0);
    EXPECT_STREQ(first, "");
}

TEST(CSSystemTest, PathsJoinWithOneSeparatorWithinMaxPath)
{
    char path[MAX_PATH] = "/opt/kv";
    ASSERT_EQ(CSPathCat(path, "kvtbox"), TRUE);
    EXPECT_STREQ(path, "/opt/kv/kvtbox");
    char dir[MAX_PATH] = "/opt/kv/";
    ASSERT_EQ(CSPathCat(dir, "kvtbox"), TRUE);
    EXPECT_STREQ(dir, "/opt/kv/kvtbox");

    char out[MAX_PATH];
    ASSERT_EQ(CSPathBuild(out, "/tmp", "a b"), TRUE);
    EXPECT_STREQ(out, "/tmp/a b");
    // MAX_PATH characters leave no room for the NUL whatever the prefix, and a refused join must
    // leave the earlier path in place.
    std::string longName(MAX_PATH, 'x');
    EXPECT_EQ(CSPathCat(path, longName.c_str()), FALSE);
    EXPECT_STREQ(path, "/opt/kv/kvtbox");
    EXPECT_EQ(CSPathBuild(out, "/tmp", longName.c_str()), FALSE);
    EXPECT_STREQ(out, "/tmp/a b");
}

TEST(CSSystemTest, StartsProgramsWithoutAShell)
{
    kv::test::TempStateRoot root;
    std::string marker = (root.path() / "started").string();
    // The quotes keep the path one argument even if the temporary directory has a space in its
    // name.
    std::string command = "/usr/bin/touch \"" + marker + "\"";
    ASSERT_EQ(CSCreateProcessEx(command.c_str(), 5, 5000, 1), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(marker));

    // Shell syntax is not interpreted: the semicolon is an argument.
    std::string injected = (root.path() / "injected").string();
    std::string tricky = "/bin/echo ; /usr/bin/touch " + injected;
    ASSERT_EQ(CSCreateProcessEx(tricky.c_str(), 5, 5000, 1), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(injected));

    EXPECT_NE(CSCreateProcessEx("/no/such/program", 5, 0, 1), ERROR_SUCCESS);
    EXPECT_NE(CSCreateProcessEx("", 5, 0, 1), ERROR_SUCCESS);
    EXPECT_NE(CSCreateProcessEx(nullptr, 5, 0, 1), ERROR_SUCCESS);
}
