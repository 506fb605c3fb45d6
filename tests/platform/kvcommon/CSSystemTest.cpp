#include "platform/kvcommon/CSSystem.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(CSSystemTest, ReportsTheNTFamily) {
    EXPECT_EQ(CSGetOSVersion(), kCSOsNT);
}

TEST(CSSystemTest, NamesComeFromTheHostConfigurationAndAreCut) {
    kv::test::TempStateRoot root;
    setenv("KV_HOST_COMPUTERNAME", "QUILLHOST", 1);
    char buffer[6];
    EXPECT_EQ(CSGetComputerName(buffer, sizeof buffer), TRUE);
    EXPECT_STREQ(buffer, "QUILL");
    unsetenv("KV_HOST_COMPUTERNAME");
    EXPECT_EQ(CSGetComputerName(buffer, 0), FALSE);
}

TEST(CSSystemTest, JobIdsAreUniqueAndFitTheirBuffer) {
    char first[40], second[40];
    CSGenerateJobID(first, "HOST", 4, "user", 4);
    CSGenerateJobID(second, "HOST", 4, "user", 4);
    EXPECT_GT(std::strlen(first), 8u);
    EXPECT_LT(std::strlen(first), 40u);
    EXPECT_STRNE(first, second);

    CSGenerateJobID(first, "", 0, "user", 4);
    EXPECT_STREQ(first, "");
    CSGenerateJobID(first, "HOST", 4, nullptr, 0);
    EXPECT_STREQ(first, "");
}
