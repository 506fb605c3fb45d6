/*
 * Checks where host settings come from and which folders they lead to. Each test first creates a
 * temporary state root, writes host.conf in it or sets KV_HOST_ variables where needed, and then
 * asks HostConfig for the result. The file's contents are kept after reading, so a test that
 * rewrites the file must call reload before it can see the change. Environment variables belong to
 * the whole process, so each one set here is unset again before its test ends.
 */
#include "platform/host/HostConfig.h"

#include "platform/host/StateRoot.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using kv::platform::HostConfig;
namespace fs = std::filesystem;

TEST(HostConfigTest, DefaultsLieUnderTheStateRoot)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(HostConfig::windowsDirectory(), root.path() / "windows");
    EXPECT_EQ(HostConfig::driverDirectory(), root.path() / "windows/system32/spool/drivers/w32x86");
    EXPECT_TRUE(fs::is_directory(HostConfig::spoolDirectory()));
    EXPECT_EQ(HostConfig::ansiCodePage(), "WINDOWS-1252");
    // The default name depends on the machine, so the test asks only that there is one.
    EXPECT_FALSE(HostConfig::computerName().empty());
    // Temporary and spooled files are private to the user.
    EXPECT_EQ(kv::test::fileMode(HostConfig::tempDirectory()), 0700u);
    EXPECT_EQ(kv::test::fileMode(HostConfig::spoolDirectory()), 0700u);
}

TEST(HostConfigTest, EnvironmentOverridesFileOverridesDefault)
{
    kv::test::TempStateRoot root;
    // The unnamed stream is closed at the end of the statement, so the file is complete before it
    // is read. The text also covers a comment line and blanks around the equals sign.
    std::ofstream(root.path() / "host.conf") << "# host\nCOMPUTERNAME = ALPHA\nUSERNAME=carol\n";
    EXPECT_EQ(HostConfig::computerName(), "ALPHA");
    EXPECT_EQ(HostConfig::userName(), "carol");
    setenv("KV_HOST_COMPUTERNAME", "BETA", 1);
    EXPECT_EQ(HostConfig::computerName(), "BETA");
    unsetenv("KV_HOST_COMPUTERNAME");
}

// The file used to be read again for every value asked for.
TEST(HostConfigTest, TheFileIsReadOnceUntilReloaded)
{
    kv::test::TempStateRoot root;
    std::ofstream(root.path() / "host.conf") << "COMPUTERNAME=ALPHA\n";
    EXPECT_EQ(HostConfig::computerName(), "ALPHA");
    std::ofstream(root.path() / "host.conf") << "COMPUTERNAME=GAMMA\n";
    // The file already says GAMMA; the old answer proves that it was not read again.
    EXPECT_EQ(HostConfig::computerName(), "ALPHA");
    HostConfig::reload();
    EXPECT_EQ(HostConfig::computerName(), "GAMMA");

    // A file past its size limit is not read at all.
    std::ofstream(root.path() / "host.conf") << "COMPUTERNAME=DELTA\n# " << std::string(70 * 1024, 'x') << "\n";
    HostConfig::reload();
    // The setting stands on the first line, well before the limit, so an empty answer shows that
    // the file was refused whole and not cut short.
    EXPECT_EQ(HostConfig::value("COMPUTERNAME"), "");
}

// A setting or a link may name a shared folder such as /tmp: its mode used to
// be changed to 0700 through the link.
TEST(HostConfigTest, ConfiguredOrExistingFoldersKeepTheirMode)
{
    kv::test::TempStateRoot root;
    const fs::path shared = root.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // The link takes the default name of the temporary folder, so HostConfig finds it there
    // already and must leave its target's mode alone.
    fs::create_directory_symlink(shared, root.path() / "temp");
    EXPECT_EQ(HostConfig::tempDirectory(), root.path() / "temp");
    EXPECT_EQ(kv::test::fileMode(shared), 01777u);

    setenv("KV_HOST_SPOOL_DIR", shared.c_str(), 1);
    EXPECT_EQ(HostConfig::spoolDirectory(), shared);
    unsetenv("KV_HOST_SPOOL_DIR");
    EXPECT_EQ(kv::test::fileMode(shared), 01777u);

    // The same for the folder of a state file.
    fs::create_directory_symlink(shared, root.path() / "spooler");
    EXPECT_EQ(kv::platform::statePath("spooler/state"), root.path() / "spooler/state");
    EXPECT_EQ(kv::test::fileMode(shared), 01777u);
    // The counterpart: this folder does not exist yet, so it is created, private to the user.
    EXPECT_EQ(kv::test::fileMode(kv::platform::statePath("registry/machine.hive").parent_path()), 0700u);
}

// The spool directory's path is kept between jobs; it still follows each
// setting it comes from, in the environment or in the file, and the root.
TEST(HostConfigTest, TheRememberedSpoolDirectoryFollowsItsSettings)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), root.path() / "windows/system32/spool/printers");
    setenv("KV_HOST_WINDOWS_DIR", (root.path() / "win").c_str(), 1);
    EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), root.path() / "win/system32/spool/printers");
    // The system directory is set while the Windows directory still is, and the more specific
    // setting wins.
    setenv("KV_HOST_SYSTEM_DIR", (root.path() / "sys").c_str(), 1);
    EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), root.path() / "sys/spool/printers");
    unsetenv("KV_HOST_SYSTEM_DIR");
    unsetenv("KV_HOST_WINDOWS_DIR");
    std::ofstream(root.path() / "host.conf") << "SPOOL_DIR=" << (root.path() / "queue").string() << "\n";
    HostConfig::reload();
    EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), root.path() / "queue");
    EXPECT_TRUE(fs::is_directory(root.path() / "queue"));
    {
        kv::test::TempStateRoot other;
        // The newer root is current while it exists. It has no host.conf, so the first root's
        // SPOOL_DIR must not show through.
        EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), other.path() / "windows/system32/spool/printers");
    }
    // With the inner root gone the first one applies again, along with its file, without a reload.
    EXPECT_EQ(HostConfig::rememberedSpoolDirectory(), root.path() / "queue");
    fs::remove(root.path() / "host.conf");
    // Drops the kept contents, so SPOOL_DIR does not linger after this test.
    HostConfig::reload();
}

TEST(HostConfigTest, MillisecondsArePlainDecimalDigits)
{
    kv::test::TempStateRoot root;
    // Six digits are the most accepted: 999999 passes and 1000000 does not. A refused text gives
    // no value at all, which keeps it apart from a real 0.
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},
        {"2500", 2500u},
        {"999999", 999999u},
        {"1000000", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"5 5", std::nullopt},
        {"5ms", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(root.path() / "host.conf") << "WAIT_MS=" << c.text << "\n";
        // Every round rewrites the same file, so without this each case would be judged by the
        // first one's text.
        HostConfig::reload();
        EXPECT_EQ(HostConfig::milliseconds("WAIT_MS"), c.value);
    }
    EXPECT_EQ(HostConfig::milliseconds("UNSET_MS"), std::nullopt);
}

}  // namespace
