/*
 * Drives the setup calls that add, find and delete printer drivers and checks their effect in the
 * spooler's own state. Each test works on the state that the SpoolerTest fixture prepares, in
 * which the driver KV Laser 9 is already installed. Calls go in with narrow strings, and the
 * results are read back as the spooler's UTF-16 records. Adding and deleting are run under both
 * platform settings, since the outcome must be the same.
 */
#include "setup/KVSetup.h"

#include "platform/host/HostConfig.h"
#include "tests/setup/SetupTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv::test {
namespace {

class DriverFunctionsTest : public SpoolerTest {
protected:
    // The defaults form a valid call, so each test spells out just the argument it is about. The
    // monitor default is the text "NULL", not a null pointer.
    static int32_t addDriver(const char* name, const char* dependents = "", const char* monitor = "NULL",
        const char* driverPath = "KVRNDR.DLL")
    {
        return KVAddPrinterDriver(name, nullptr, driverPath, "KVDATA.DAT", "KVDRVUI.DLL", dependents, "RAW", monitor);
    }

    static std::optional<spooler::DriverRecord> driverRecord(std::u16string_view name)
    {
        // findDriver returns a pointer into this local copy of the state, which is why the record
        // is returned by value.
        spooler::SpoolerState state = SpoolerControl::state();
        const spooler::DriverRecord* r = state.findDriver(name, u"Windows NT x86");
        if (!r) return std::nullopt;
        return *r;
    }
};

TEST_F(DriverFunctionsTest, AddsADriverWithItsDependentFilesAndNoMonitorForNull)
{
    for (bool is9x : {false, true}) {
        SCOPED_TRACE(is9x);
        // The optional lets the second pass alone carry the 9x setting, which ends with that pass.
        std::optional<HostSetting> forced;
        if (is9x) forced.emplace("PLATFORM", "9x");
        // The lower-case "null" also means no monitor, and the monitor name is recorded as empty.
        ASSERT_EQ(addDriver("KV Quill", "KVRES.DLL,kvhelp.hlp,KVPCL.DAT", "null"), 1);
        auto record = driverRecord(u"KV Quill");
        ASSERT_TRUE(record);
        ASSERT_EQ(record->dependentFiles.size(), 3u);
        EXPECT_EQ(std::filesystem::path(utf16ToUtf8(record->dependentFiles[1])).filename(), "kvhelp.hlp");
        EXPECT_EQ(record->monitorName, u"");
        EXPECT_EQ(record->defaultDataType, u"RAW");
        // The driver is removed so that the second pass adds it anew under the same name.
        ASSERT_EQ(KVDeleteDriver("KV Quill", nullptr), 1);
    }
}

TEST_F(DriverFunctionsTest, DriverFilesGivenInWindowsFormAreCopiedFromTheirHostPlace)
{
    // Drive C: of the Windows path stands for drives/c below the state root, so C:\\kvsetup is
    // this folder.
    std::filesystem::path source = m_root.path() / "drives" / "c" / "kvsetup";
    std::filesystem::create_directories(source);
    std::ofstream(source / "KVRNDR.DLL") << "renderer";
    ASSERT_EQ(addDriver("KV Copied", "", "NULL", "C:\\kvsetup\\KVRNDR.DLL"), 1);
    auto record = driverRecord(u"KV Copied");
    ASSERT_TRUE(record);
    std::ifstream copied(utf16ToUtf8(record->driverPath));
    std::string content;
    copied >> content;
    EXPECT_EQ(content, "renderer");
}

TEST_F(DriverFunctionsTest, BadFileNamesAndUnknownMonitorsAddNothing)
{
    // Each call has one bad argument, and a single bad entry in the dependent files spoils the
    // whole call. All use the same driver name, so one lookup at the end covers them.
    EXPECT_EQ(addDriver("KV Bad", "", "NULL", "C:\\..\\..\\etc\\passwd"), 0);
    EXPECT_EQ(addDriver("KV Bad", "KVRES.DLL,bad|name.dll"), 0);
    EXPECT_EQ(addDriver("KV Bad", "", "No Such Monitor"), 0);
    EXPECT_EQ(addDriver("KV Bad", "", "NULL", nullptr), 0);
    EXPECT_EQ(addDriver(nullptr), 0);
    EXPECT_FALSE(driverRecord(u"KV Bad"));
}

TEST_F(DriverFunctionsTest, InstalledDriversAreFoundWithTheirVersion)
{
    // The 99 is a marker: it must be overwritten when the driver is found and left alone when it
    // is not.
    uint32_t version = 99;
    // The name is found although its case differs from the installed KV Laser 9.
    EXPECT_EQ(KVDoesDrvExist("kv laser 9", nullptr, &version), 1);
    EXPECT_EQ(version, 2u);
    version = 99;
    EXPECT_EQ(KVDoesDrvExist("KV Laser 9", "Windows 4.0", &version), 0);
    EXPECT_EQ(version, 99u);
    EXPECT_EQ(KVDoesDrvExist("KV Laser 10", nullptr, &version), 0);
    EXPECT_EQ(KVDoesDrvExist("KV Laser 9", "Windows 3.1", &version), 0);
    EXPECT_EQ(KVDoesDrvExist("KV Laser 9", nullptr, nullptr), 1);
}

TEST_F(DriverFunctionsTest, DeletingAMissingDriverSucceeds)
{
    const struct {
        const char* name;
        int32_t result;
    } cases[] = {
        {"KV Never Installed", 1},
        {"KV Laser 9", 1},
        {"KV Laser 9", 1},  // gone by now
        {nullptr, 0},
    };
    for (bool is9x : {false, true}) {
        std::optional<HostSetting> forced;
        if (is9x) forced.emplace("PLATFORM", "9x");
        // The cases below delete this driver, so each pass has to install it first.
        ASSERT_TRUE(installDriver(u"KV Laser 9"));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + (is9x ? " 9x" : " NT"));
            EXPECT_EQ(KVDeleteDriver(c.name, nullptr), c.result);
        }
    }
    EXPECT_FALSE(driverRecord(u"KV Laser 9"));

    // A driver that a printer uses stays.
    ASSERT_TRUE(installDriver(u"KV Laser 9"));
    ASSERT_TRUE(addPrinter(u"Office"));
    EXPECT_EQ(KVDeleteDriver("KV Laser 9", nullptr), 0);
    EXPECT_TRUE(driverRecord(u"KV Laser 9"));
}

TEST_F(DriverFunctionsTest, DriverDirectoriesComeFromTheSpooler)
{
    char dir[MAX_PATH] = {};
    ASSERT_EQ(KVGetPrinterDrvDir(dir, sizeof dir), 1);
    EXPECT_EQ(std::filesystem::path(dir), HostConfig::driverDirectory());
    ASSERT_EQ(KVGetAltPrinterDrvDir(dir, sizeof dir), 1);
    EXPECT_EQ(std::filesystem::path(dir).filename(), "win40");
    // Four bytes cannot hold the directory, and the call fails.
    EXPECT_EQ(KVGetPrinterDrvDir(dir, 4), 0);
}

}  // namespace
}  // namespace kv::test
