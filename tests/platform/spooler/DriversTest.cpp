/*
 * Exercises printer drivers, driver directories, ports and print monitors through the Win32
 * spooler calls, then checks the outcome in the returned records, the registry, the host's disk or
 * the stored spooler state. The tests run on the shared spooler fixture, which already holds one
 * driver, KV Laser 9, so driver counts and indexes have to allow for it. Names sit in mutable
 * local strings because the Win32 records take non-const pointers, and those strings must outlive
 * the call. Lists are read by giving query a lambda that receives a buffer, its size and the
 * result counters. Where an error code matters, GetLastError is read straight after the refused
 * call, before another can change it.
 */
#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/text/TextConversion.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/FileBytes.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace kv::test {
namespace {

using DriversTest = SpoolerTest;

// Splits a Win32 multi-string, in which each item ends with a null and an empty item ends the
// list. "A\0B\0\0" gives {"A", "B"}: each step skips strlen + 1 characters and the walk stops on
// the second null in a row. A null pointer gives an empty vector.
std::vector<std::string> multiString(const char* list)
{
    std::vector<std::string> items;
    for (; list && *list; list += std::strlen(list) + 1)
        items.push_back(list);
    return items;
}

// Installs a monitor from a level-2 record whose environment is left null; the monitors test below
// reads that back as Windows NT x86.
BOOL addMonitor(const char* name, const char* dll)
{
    std::string n = name, d = dll;
    MONITOR_INFO_2A info {n.data(), nullptr, d.data()};
    return AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

TEST_F(DriversTest, DriverLifecycleWithFilesAndMonitor)
{
    // A driver file that exists on the host is copied into the versioned driver directory.
    std::filesystem::path source = m_root.path() / "media" / "KVINK.DLL";
    // The source must exist before the driver is added, and the temporary stream closes at the end
    // of its statement, so its bytes are on disk by then.
    std::filesystem::create_directories(source.parent_path());
    std::ofstream(source) << "driver image";
    // The monitor has to be installed first: a driver that names an unknown one is refused with
    // ERROR_UNKNOWN_PRINT_MONITOR, as the next test shows.
    ASSERT_TRUE(addMonitor("KV Language Monitor", "kvlmon.dll"));

    std::string name = "KV Inkjet 5", env = "Windows NT x86", path = source.string(), data = "C:\\setup\\KVDATA.DAT",
                config = "KVDRVUI.DLL", monitor = "KV Language Monitor", type = "RAW";
    // The literal's own terminator follows the last written \0 and so supplies the second null
    // that ends the list.
    const char dependents[] = "KVCORE.DLL\0KVUIPLG.DLL\0";
    // The version goes in as 0 and is expected back as 2. The help file goes in as null and comes
    // back as an empty string.
    DRIVER_INFO_3A info {0, name.data(), env.data(), path.data(), data.data(), config.data(), nullptr,
        const_cast<char*>(dependents), monitor.data(), type.data()};
    ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) << GetLastError();

    std::filesystem::path installed = HostConfig::driverDirectory() / "2";
    const char* key =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\KV Inkjet 5";
    HKEY hkey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey), ERROR_SUCCESS);  // where the status bus looks
    RegCloseKey(hkey);
    EXPECT_TRUE(std::filesystem::exists(installed / "KVINK.DLL"));

    QueryBuffer q = query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
        return EnumPrinterDriversA(nullptr, nullptr, 3, b, cb, need, ret);
    });
    ASSERT_EQ(q.returned, 2u);  // the fixture's driver and this one
    // Drivers are listed in the order they were added, so the fixture's is at index 0.
    const DRIVER_INFO_3A& d = q.as<DRIVER_INFO_3A>()[1];
    EXPECT_STREQ(d.pName, "KV Inkjet 5");
    EXPECT_EQ(d.cVersion, 2u);
    // Only the file name of the given path survives: C:\setup\KVDATA.DAT is reported as KVDATA.DAT
    // in the versioned directory. Just KVINK.DLL got a real source file here, which is why it
    // alone is looked for on disk.
    EXPECT_EQ(std::string(d.pDataFile), (installed / "KVDATA.DAT").string());
    EXPECT_EQ(std::string(d.pDriverPath), (installed / "KVINK.DLL").string());
    EXPECT_EQ(multiString(d.pDependentFiles),
        (std::vector<std::string> {(installed / "KVCORE.DLL").string(), (installed / "KVUIPLG.DLL").string()}));
    EXPECT_STREQ(d.pMonitorName, "KV Language Monitor");
    EXPECT_STREQ(d.pDefaultDataType, "RAW");
    EXPECT_STREQ(d.pHelpFile, "");
    EXPECT_TRUE(inside(q, d.pDependentFiles, 1));

    // The driver of an open printer, as the driver's user interface reads its data file.
    PRINTER_INFO_2W printer {};
    std::u16string printerName = u"Inkjet", port = u"LPT1:", driverName = u"KV Inkjet 5";
    printer.pPrinterName = printerName.data();
    printer.pPortName = port.data();
    printer.pDriverName = driverName.data();
    // Gives the driver a user, which is what makes its deletion fail further down. The handle
    // returned is already open and serves for both the query and the deletion of the printer.
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    ASSERT_NE(h, nullptr);
    // GetPrinterDriverW yields a single record and has no count to return, so the lambda leaves
    // its last parameter unnamed.
    QueryBuffer d2 =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterDriverW(h, nullptr, 2, b, cb, need); });
    EXPECT_EQ(std::u16string(d2.as<DRIVER_INFO_2W>()->pName), u"KV Inkjet 5");
    EXPECT_EQ(std::u16string(d2.as<DRIVER_INFO_2W>()->pEnvironment), u"Windows NT x86");
    DWORD needed = 0;
    std::u16string win40 = u"Windows 4.0";
    // The driver is installed for Windows NT x86 only. The missing driver is reported even though
    // the null buffer would be too small as well.
    EXPECT_FALSE(GetPrinterDriverW(h, win40.data(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, name.data(), DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    // The printer must be deleted and its handle closed before the driver is free to go; the same
    // deletion call was refused a moment ago.
    ASSERT_TRUE(DeletePrinter(h));
    ASSERT_TRUE(ClosePrinter(h));
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, name.data(), DPD_DELETE_UNUSED_FILES, 0));
    // Deleting the driver takes its unused files and its registry key along, so a second deletion
    // finds no driver at all.
    EXPECT_FALSE(std::filesystem::exists(installed / "KVINK.DLL"));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, name.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(DriversTest, BadDriversAreRefused)
{
    std::string name = "KV X", env = "", path = "KVRNDR.DLL", data = "KVDATA.DAT", config = "KVDRVUI.DLL";
    std::string monitor = "No Such Monitor", otherEnv = "Windows IA64", dotdot = "..", empty = "";
    // Each row spoils one thing in an otherwise acceptable request, so the expected error can only
    // come from that one. The label in what shows up in the failure trace.
    const struct {
        const char* what;
        DWORD level;
        char* env;
        char* data;
        char* monitor;
        LONG error;
    } cases[] = {
        {"unknown monitor", 3, env.data(), data.data(), monitor.data(), ERROR_UNKNOWN_PRINT_MONITOR},
        {"unknown environment", 3, otherEnv.data(), data.data(), nullptr, ERROR_INVALID_ENVIRONMENT},
        {"level 1", 1, env.data(), data.data(), nullptr, ERROR_INVALID_LEVEL},
        {"level 4", 4, env.data(), data.data(), nullptr, ERROR_INVALID_LEVEL},
        {"no data file", 3, env.data(), empty.data(), nullptr, ERROR_INVALID_PARAMETER},
        {"file named ..", 3, env.data(), dotdot.data(), nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record has the level-3 layout whatever level is passed. The level must therefore be
        // refused before the record is read, since a level-4 record is longer than this one.
        DRIVER_INFO_3A info {
            0, name.data(), c.env, path.data(), c.data, config.data(), nullptr, nullptr, c.monitor, nullptr};
        EXPECT_FALSE(AddPrinterDriverA(nullptr, c.level, reinterpret_cast<LPBYTE>(&info)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    // A level-2 record is enough.
    DRIVER_INFO_2A two {0, name.data(), nullptr, path.data(), data.data(), config.data()};
    // Uses the same name and files as the refused rows, which shows that those shared values were
    // not the reason for the refusals.
    EXPECT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&two)));
}

// A driver file used to be copied over its destination, so a link planted
// there had the file it names overwritten (any file, when the spooler runs
// as root). The copy now replaces the link itself.
TEST_F(DriversTest, LinksPlantedInTheDriverDirectoryAreReplacedNotWrittenThrough)
{
    const std::filesystem::path source = m_root.path() / "media" / "KVRNDR.DLL";
    const std::filesystem::path victim = m_root.path() / "victim";
    const std::filesystem::path installed = HostConfig::driverDirectory() / "2" / "KVRNDR.DLL";
    std::filesystem::create_directories(source.parent_path());
    std::ofstream(source) << "renderer";
    std::string name = "KV Planted", path = source.string(), data = "KVDATA.DAT", config = "KVDRVUI.DLL";
    DRIVER_INFO_3A info {};
    info.pName = name.data();
    info.pDriverPath = path.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    // Runs the same attack-free check of the destination under three copy modes, since each may
    // choose differently whether to copy. DWORD(0) gives the list a single element type.
    for (DWORD flags : {DWORD(0), APD_COPY_NEW_FILES, APD_COPY_ALL_FILES}) {
        SCOPED_TRACE(flags);
        // Every round starts afresh, because the one before left a regular file where the link
        // was. The old entry must go first: create_symlink throws if the path exists, while remove
        // accepts a missing file.
        std::ofstream(victim) << "precious";
        std::filesystem::remove(installed);
        std::filesystem::create_symlink(victim, installed);
        ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info), flags)) << GetLastError();
        EXPECT_EQ(fileBytes(victim), "precious");
        // symlink_status looks at the entry itself. A plain status call would follow a surviving
        // link and report the victim, which is a regular file too.
        EXPECT_EQ(std::filesystem::symlink_status(installed).type(), std::filesystem::file_type::regular);
        EXPECT_EQ(fileBytes(installed), "renderer");
    }

    // A versioned driver directory that is a link is not written into.
    const std::filesystem::path elsewhere = m_root.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::string win40 = "Windows 4.0", dirBuffer(MAX_PATH, '\0');
    DWORD needed = 0;
    // The directory for Windows 4.0 is asked for rather than assumed. The buffer is read through
    // c_str() later so that the path ends at the first null and not at MAX_PATH characters.
    ASSERT_TRUE(GetPrinterDriverDirectoryA(
        nullptr, win40.data(), 1, reinterpret_cast<LPBYTE>(dirBuffer.data()), MAX_PATH, &needed));
    // Version directory "0" is the one used for Windows 4.0, as "2" is for Windows NT x86. It must
    // not exist yet, or creating the link would throw.
    std::filesystem::create_symlink(elsewhere, std::filesystem::path(dirBuffer.c_str()) / "0");
    info.pEnvironment = win40.data();
    // The record is the one that was accepted three times above, with only the environment
    // changed. The empty target directory shows that nothing was copied before the refusal.
    EXPECT_FALSE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The status bus finds drivers by their registry keys, so a key must never
// outlive its driver: the key used to be written before the state was
// stored, and stayed when the store failed.
TEST_F(DriversTest, ARegistryKeyNeverNamesADriverTheSpoolerLacks)
{
    const std::string keyPrefix =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\";
    // Looks in the registry only, while driverExists looks in the stored state only. Comparing the
    // two is how the test notices one outliving the other.
    auto keyExists = [&](const std::string& driver) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (keyPrefix + driver).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    };
    auto driverExists = [](const std::string& driver) {
        return SpoolerControl::state().findDriver(utf8ToUtf16(driver), u"Windows NT x86") != nullptr;
    };
    // The name is taken by value to get a mutable copy for the record; remove does the same.
    auto add = [](std::string name) {
        std::string path = "KVRNDR.DLL", data = "KVDATA.DAT", config = "KVDRVUI.DLL";
        DRIVER_INFO_2A info {0, name.data(), nullptr, path.data(), data.data(), config.data()};
        return AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    };
    auto remove = [](std::string name) { return DeletePrinterDriverA(nullptr, nullptr, name.data()); };

    // The state cannot be stored: no key is written, and a deleted key comes back.
    SpoolerFaults::set({.storesBeforeFailure = 0});
    // With no store allowed to succeed, both the addition and the deletion must fail. KV Laser 9
    // is the fixture's driver, so it has a key that could be lost.
    EXPECT_FALSE(add("KV Unstored"));
    EXPECT_FALSE(remove("KV Laser 9"));
    // The fault has to be lifted here because the later steps need stores that work.
    SpoolerFaults::clear();
    EXPECT_FALSE(keyExists("KV Unstored") || driverExists("KV Unstored"));
    EXPECT_TRUE(keyExists("KV Laser 9") && driverExists("KV Laser 9"));

    // The key cannot be written (a key name holds at most 255 characters): the
    // driver stored first is taken back.
    const std::string longName(256, 'k');
    // At 256 characters the name is one over the limit, so the state is stored and then the key
    // fails. Both lookups must come back empty afterwards.
    EXPECT_FALSE(add(longName));
    EXPECT_FALSE(keyExists(longName) || driverExists(longName));

    // A store that succeeds brings a missing key back.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (keyPrefix + "KV Laser 9").c_str()), ERROR_SUCCESS);
    // Adding a driver that is already installed succeeds, and it writes the key again.
    EXPECT_TRUE(add("KV Laser 9"));
    EXPECT_TRUE(keyExists("KV Laser 9"));
}

TEST_F(DriversTest, DriverDirectoryPerEnvironment)
{
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::string expected = HostConfig::driverDirectory().string();
    // The size is in bytes and includes the terminator: a path of 20 characters needs 2 * 21 = 42
    // bytes wide, and 21 in the narrow call below.
    EXPECT_EQ(needed, 2 * (expected.size() + 1));

    char narrow[512];
    ASSERT_TRUE(
        GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(narrow), sizeof narrow, &needed));
    EXPECT_EQ(std::string(narrow), expected);
    EXPECT_EQ(needed, expected.size() + 1);

    std::string win40 = "Windows 4.0", bogus = "Windows 3.1";
    ASSERT_TRUE(
        GetPrinterDriverDirectoryA(nullptr, win40.data(), 1, reinterpret_cast<LPBYTE>(narrow), sizeof narrow, &needed));
    // Another environment has a directory of its own, and it already exists on the host when the
    // call returns.
    EXPECT_NE(std::string(narrow), expected);
    EXPECT_TRUE(std::filesystem::is_directory(narrow));
    EXPECT_FALSE(
        GetPrinterDriverDirectoryA(nullptr, bogus.data(), 1, reinterpret_cast<LPBYTE>(narrow), sizeof narrow, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    EXPECT_FALSE(
        GetPrinterDriverDirectoryA(nullptr, nullptr, 2, reinterpret_cast<LPBYTE>(narrow), sizeof narrow, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(DriversTest, PortsEnumerateAtBothLevelsAndLocalPortsCanBeAdded)
{
    // The machine's ports: LPT1: to LPT3:, COM1: to COM4:, FILE:.
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPortsA(nullptr, 1, nullptr, 0, &needed, &returned));
    // Each of the 3 + 4 + 1 = 8 names has five characters and a terminator, so the text takes 8 *
    // 6 = 48 bytes after the eight records.
    EXPECT_EQ(needed, 8 * sizeof(PORT_INFO_1A) + 8 * 6);

    std::u16string unc = u"\\\\srv\\laser", monitor = u"Local Port";
    PORT_INFO_1W port {unc.data()};
    ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), monitor.data())) << GetLastError();
    EXPECT_FALSE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), monitor.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A comma joins the ports of a pooled printer, so such a list cannot be the name of one port.
    std::u16string pooled = u"LPT1:,LPT2:", unknown = u"Nobody";
    PORT_INFO_1W bad {pooled.data()};
    EXPECT_FALSE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&bad), monitor.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The same string serves as port name and monitor name; the error shows that the monitor is
    // what was refused.
    PORT_INFO_1W other {unknown.data()};
    EXPECT_FALSE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&other), unknown.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));

    // Puts a port of another monitor straight into the spooler's state, without going through
    // AddPortExW.
    SpoolerControl::putPort(
        {u"IP_10.0.0.7", u"Standard TCP/IP Port", u"Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
    QueryBuffer q =
        query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumPortsA(nullptr, 2, b, cb, need, ret); });
    // Eight machine ports, the added share and the TCP/IP port make ten. Added ports follow the
    // machine's own in the order they came, hence indexes 8 and 9.
    ASSERT_EQ(q.returned, 10u);
    const PORT_INFO_2A* ports = q.as<PORT_INFO_2A>();
    EXPECT_STREQ(ports[0].pPortName, "LPT1:");
    EXPECT_STREQ(ports[0].pDescription, "Local Port");
    EXPECT_STREQ(ports[8].pPortName, "\\\\srv\\laser");
    EXPECT_STREQ(ports[8].pMonitorName, "Local Port");
    EXPECT_STREQ(ports[9].pDescription, "Standard TCP/IP Port");
    EXPECT_EQ(ports[9].fPortType, PORT_TYPE_WRITE | PORT_TYPE_READ);
    EXPECT_FALSE(EnumPortsA(nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(DriversTest, MonitorsAreAddedListedAndDeleted)
{
    ASSERT_TRUE(addMonitor("KV Network Port", "kvnetmon.dll"));
    // Monitor names are compared without regard to case, so this counts as the same monitor.
    EXPECT_FALSE(addMonitor("kv network port", "kvnetmon.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
    EXPECT_FALSE(addMonitor("a\\b", "x.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    QueryBuffer q =
        query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumMonitorsW(nullptr, 2, b, cb, need, ret); });
    // One monitor was there from the start and the new one is listed after it. Neither refused
    // addition left an entry.
    ASSERT_EQ(q.returned, 2u);
    EXPECT_EQ(std::u16string(q.as<MONITOR_INFO_2W>()[1].pName), u"KV Network Port");
    EXPECT_EQ(std::u16string(q.as<MONITOR_INFO_2W>()[1].pDLLName), u"kvnetmon.dll");
    EXPECT_EQ(std::u16string(q.as<MONITOR_INFO_2W>()[1].pEnvironment), u"Windows NT x86");

    std::string local = "Local Port", net = "KV Network Port", nobody = "Nobody";
    // Local Port serves the machine's own ports and is in use without any printer, whereas the
    // monitor added above can be deleted.
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, local.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
    EXPECT_TRUE(DeleteMonitorA(nullptr, nullptr, net.data()));
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, nobody.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace kv::test
