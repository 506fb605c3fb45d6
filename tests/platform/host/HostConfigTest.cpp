#include "platform/host/HostConfig.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using kv::platform::HostConfig;

TEST(HostConfigTest, DefaultsLieUnderTheStateRoot)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(HostConfig::windowsDirectory(), root.path() / "windows");
    EXPECT_EQ(HostConfig::driverDirectory(), root.path() / "windows/system32/spool/drivers/w32x86");
    EXPECT_TRUE(std::filesystem::is_directory(HostConfig::spoolDirectory()));
    EXPECT_EQ(HostConfig::ansiCodePage(), "WINDOWS-1252");
    EXPECT_FALSE(HostConfig::computerName().empty());
    // Temporary files are private to the user.
    EXPECT_EQ(std::filesystem::status(HostConfig::tempDirectory()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
}

TEST(HostConfigTest, EnvironmentOverridesFileOverridesDefault)
{
    kv::test::TempStateRoot root;
    std::ofstream(root.path() / "host.conf") << "# host\nCOMPUTERNAME = ALPHA\nUSERNAME=carol\n";
    EXPECT_EQ(HostConfig::computerName(), "ALPHA");
    EXPECT_EQ(HostConfig::userName(), "carol");
    setenv("KV_HOST_COMPUTERNAME", "BETA", 1);
    EXPECT_EQ(HostConfig::computerName(), "BETA");
    unsetenv("KV_HOST_COMPUTERNAME");
}

}  // namespace
