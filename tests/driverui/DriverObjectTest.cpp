// The per-printer driver object: its key, its re-keying as the driver
// server's cached object, its handles and the write-access probe, the
// printer's default DEVMODE, the sheet request and the copying of a print
// server's font list files.
#include "driverui/GNTDevMode.h"
#include "driverui/PropSheetRequest.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSettingsStore.h"
#include "platform/files/PathMapping.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::platform::utf16ToUtf8;

// Checks the per-printer driver object from outside, through its key, the driver server and the
// simulated spooler. A test that needs the shared object opens a printer handle, acquires the
// object through a key made from it, drives it, and releases it before closing that handle.
// Effects are read back by another route where there is one, such as printer data, PRINTER_INFO_2W
// or files on disk. ServerCopyTest adds a print server connection to the same setup, so the file
// copying can be tried on it and on the local printer.
class DriverObjectTest : public kv::test::DriverObjectHarness { };

// A provider of the given capabilities.
class SheetTestProvider final : public GProvider {
public:
    explicit SheetTestProvider(uint32_t capabilities) : m_capabilities(capabilities) { }
    SheetTestProvider* newSpecies() const override { return new SheetTestProvider(m_capabilities); }
    SheetTestProvider* copy() const override { return new SheetTestProvider(*this); }
    uint32_t capabilities() const override { return m_capabilities; }

private:
    uint32_t m_capabilities;
};

// The printer's DWORD value, or -1 when it has none.
int64_t dwordValue(HANDLE printer, const char16_t* name)
{
    // A missing value, one of another type and one too long for the four bytes offered all end in
    // -1. Widening to int64_t keeps a stored 0xFFFFFFFF apart from that, since it comes back as
    // 4294967295.
    DWORD type = 0, value = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(printer, name, &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? int64_t {value} : -1;
}

// Sets or clears an environment variable for the life of the object.
class ScopedHostSetting {
public:
    ScopedHostSetting(const char* name, const char* value) : m_name(name)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // The variable is cleared, not put back to what it held before, so objects for one name must
    // not be nested: the inner one's end would clear the outer one's value too.
    ~ScopedHostSetting() { unsetenv(m_name); }

private:
    const char* m_name;
};

// With a handle, the names come from the spooler's record of that printer. With a name alone, the
// printer is looked up by it and the key's handle stays null. A name the spooler doesn't know is
// kept as given, with empty driver and port names.
TEST_F(DriverObjectTest, AKeyTakesItsNamesFromTheSpooler)
{
    HANDLE printer = open(kPrinter);
    const struct {
        const char* what;
        HANDLE handle;
        const char16_t* name;
        HANDLE keptHandle;
        const char16_t* printerName;
        const char16_t* driverName;
        const char16_t* portName;
    } cases[] = {
        {"a handle and no name", printer, u"", printer, kPrinter, kDriver, u"LPT1:"},
        // The spooler's name wins over the caller's.
        {"a handle and another name", printer, u"Someone Else", printer, kPrinter, kDriver, u"LPT1:"},
        {"a name", nullptr, kPrinter, nullptr, kPrinter, kDriver, u"LPT1:"},
        {"an unknown name", nullptr, u"Nobody", nullptr, u"Nobody", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key borrows the handle: the second row uses the same one after the first row's key
        // is gone, and the test closes it itself.
        const GPrinterKey key(c.handle, RWWString(c.name));
        EXPECT_EQ(key.handle(), c.keptHandle);
        EXPECT_EQ(key.printerName().str(), c.printerName);
        EXPECT_EQ(key.driverName().str(), c.driverName);
        EXPECT_EQ(key.portName().str(), c.portName);
    }
    ClosePrinter(printer);
}

// matches compares the handle and the names, sameDriver looks at the driver. The second row gives
// 0 and 1, which is the situation of the next test, where one object serves two printers in turn.
TEST_F(DriverObjectTest, KeysOfTwoPrintersOfOneDriverDifferButServeTheSameDriver)
{
    const GPrinterKey one(nullptr, u"Quill One", kDriver, u"LPT1:");
    const struct {
        const char* what;
        GPrinterKey other;
        int matches;
        int sameDriver;
    } cases[] = {
        {"the same", GPrinterKey(nullptr, u"Quill One", kDriver, u"LPT1:"), 1, 1},
        {"another printer", GPrinterKey(nullptr, u"Quill Two", kDriver, u"LPT2:"), 0, 1},
        {"another handle", GPrinterKey(reinterpret_cast<HANDLE>(uintptr_t {8}), u"Quill One", kDriver, u"LPT1:"), 0, 1},
        {"another driver", GPrinterKey(nullptr, u"Quill One", u"KV Other", u"LPT1:"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(one.matches(c.other), c.matches);
        EXPECT_EQ(one.sameDriver(c.other), c.sameDriver);
    }
}

// A released object stays cached in the server. The next acquire for a printer with the same
// driver returns the same pointer, with names, port, handle, write mode and application flags
// renewed for that printer.
TEST_F(DriverObjectTest, ASecondPrinterOfTheDriverGetsTheCachedObjectReKeyed)
{
    ASSERT_TRUE(addPrinter(u"Quill Two", kDriver, u"LPT2:"));
    HANDLE first = open(kPrinter);
    HANDLE second = open(u"Quill Two");
    uint32_t handle = 0;
    GNTPrinterInterface* one = acquire(first, handle);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->applicationFlags(), 0u);
    // The first printer's write handle must not serve the second.
    ASSERT_EQ(one->probeWriteAccess(), 1);
    // The caller's handle may only read, so the probe has opened one of its own. Without this
    // state, the later checks for mode 0 and a null write handle would hold even if re-keying
    // reset nothing.
    ASSERT_EQ(one->writeMode(), 1);
    ASSERT_EQ(m_server->release(handle), 0);

    ScopedHostSetting flags("KV_HOST_APPFLAGS_DRIVERUI_TESTS", "0x8");
    GNTPrinterInterface* two = acquire(second, handle);
    ASSERT_EQ(two, one);
    EXPECT_EQ(two->printerName().str(), u"Quill Two");
    EXPECT_EQ(two->driverName().str(), kDriver);
    EXPECT_EQ(two->portName().str(), u"LPT2:");
    EXPECT_EQ(two->printerHandle(), second);
    EXPECT_EQ(two->writeMode(), 0);
    EXPECT_EQ(two->writeHandle(), nullptr);
    EXPECT_EQ(two->applicationFlags(), 0x8u);
    // key hands out a new object that the caller must delete. Since matches compares handles too,
    // it has to carry the second printer's handle.
    std::unique_ptr<GServerKey> key(two->key());
    EXPECT_EQ(key->matches(GPrinterKey(second, u"Quill Two", kDriver, u"LPT2:")), 1);

    ASSERT_EQ(two->probeWriteAccess(), 1);
    EXPECT_EQ(dwordValue(second, u"RegWriteTest"), 1);
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(first);
    ClosePrinter(second);
}

// probeWriteAccess writes the DWORD RegWriteTest and leaves it at 1. If the caller's handle may
// write, the object stays with it and write mode stays 0. If not, the object opens a handle with
// all access, turns write mode on and reports that one as printerHandle.
TEST_F(DriverObjectTest, TheWriteProbeUsesTheFirstHandleOrAnAllAccessOne)
{
    const struct {
        const char* what;
        DWORD access;
        int writeMode;
    } cases[] = {
        {"a handle that may write", PRINTER_ALL_ACCESS, 0},
        {"a handle that may only read", PRINTER_ACCESS_USE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row must start without the value, or the 1 left by the row before would pass for a
        // successful write. The deletion needs its own handle because the row's may be read-only,
        // and there may be nothing to delete.
        HANDLE administrator = open(kPrinter, PRINTER_ALL_ACCESS);
        (void)DeletePrinterDataW(administrator, u"RegWriteTest");
        ClosePrinter(administrator);
        HANDLE printer = open(kPrinter, c.access);
        ASSERT_EQ(dwordValue(printer, u"RegWriteTest"), -1);
        uint32_t handle = 0;
        GNTPrinterInterface* driver = acquire(printer, handle);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->probeWriteAccess(), 1);
        EXPECT_EQ(driver->writeMode(), c.writeMode);
        EXPECT_EQ(driver->printerHandle() == printer, c.writeMode == 0);
        EXPECT_EQ(dwordValue(printer, u"RegWriteTest"), 1);
        // Write mode cannot be on without a write handle.
        EXPECT_EQ(driver->closePrinter(), 1);
        // Both rows get here after closePrinter, so the refusal holds whether or not the probe had
        // opened a write handle.
        driver->setWriteMode(1);
        EXPECT_EQ(driver->writeMode(), 0);
        ASSERT_EQ(m_server->release(handle), 0);
        ClosePrinter(printer);
    }
}

TEST_F(DriverObjectTest, TheObjectsDevModeBecomesThePrintersDefault)
{
    HANDLE printer = open(kPrinter);
    uint32_t handle = 0;
    GNTPrinterInterface* driver = acquire(printer, handle);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->storePrinterDevMode(), 0) << "no DEVMODE object yet";
    // The caller's handle is read-only, so the probe must come before the store: it gives the
    // object a handle that may change the printer.
    ASSERT_EQ(driver->probeWriteAccess(), 1);
    ASSERT_EQ(driver->loadSettings(nullptr), 1);
    ASSERT_NE(driver->devMode(), nullptr);
    EXPECT_EQ(driver->devMode()->isAdopted(), 0);
    ASSERT_EQ(driver->storePrinterDevMode(), 1);

    HANDLE reader = open(kPrinter);
    DWORD needed = 0;
    GetPrinterW(reader, 2, nullptr, 0, &needed);
    // Eight-byte elements give the alignment that the pointers in PRINTER_INFO_2W need. One extra
    // element covers the remainder: 1500 bytes make 187 + 1 = 188 elements, or 1504 bytes.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(reader, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    ASSERT_NE(info->pDevMode, nullptr);
    const auto* stored = reinterpret_cast<const uint8_t*>(info->pDevMode);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 1172),
        std::vector<uint8_t>(driver->devMode()->image(), driver->devMode()->image() + 1172));

    // The next load takes it whole.
    driver->dropDevMode();
    ASSERT_EQ(driver->loadSettings(nullptr), 1);
    EXPECT_EQ(driver->devMode()->isAdopted(), 1);
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(reader);
    ClosePrinter(printer);
}

// The objects are built directly, without the server, so that a null handle can be given. The
// lookup goes through the printer, by handle or by name: the last object names the same driver,
// but its printer is unknown and the path is null.
TEST_F(DriverObjectTest, TheDataFileComesFromTheDriverWithOrWithoutAHandle)
{
    HANDLE printer = open(kPrinter);
    RWWString path;
    for (HANDLE given : {printer, static_cast<HANDLE>(nullptr)}) {
        GNTPrinterInterface driver(given, kPrinter, kDriver, u"LPT1:");
        driver.dataFilePath(path);
        EXPECT_EQ(fs::path(utf16ToUtf8(path.str())).filename(), fs::path(KV_TEST_MODEL_PATH).filename());
        EXPECT_TRUE(fs::exists(utf16ToUtf8(path.str())));
    }
    GNTPrinterInterface nobody(nullptr, u"Nobody", kDriver, u"LPT1:");
    EXPECT_TRUE(nobody.dataFilePath(path).isNull());
    ClosePrinter(printer);
}

TEST_F(DriverObjectTest, TheSheetRequestCarriesTheCurrentSettingsInItsFieldOrder)
{
    // The record's fields in their order: none may move before another.
    const size_t order[] = {
        offsetof(PROPSHEET_REQUEST, size),
        offsetof(PROPSHEET_REQUEST, driver),
        offsetof(PROPSHEET_REQUEST, platform),
        offsetof(PROPSHEET_REQUEST, settings),
        offsetof(PROPSHEET_REQUEST, deviceModel),
        offsetof(PROPSHEET_REQUEST, module),
        offsetof(PROPSHEET_REQUEST, sheetKind),
        offsetof(PROPSHEET_REQUEST, flags),
        offsetof(PROPSHEET_REQUEST, hostSheet),
        offsetof(PROPSHEET_REQUEST, hostCallback),
        offsetof(PROPSHEET_REQUEST, ownerWindow),
        offsetof(PROPSHEET_REQUEST, sheetFunction),
        offsetof(PROPSHEET_REQUEST, sheetParameter),
        offsetof(PROPSHEET_REQUEST, applyState),
        offsetof(PROPSHEET_REQUEST, reserved),
        offsetof(PROPSHEET_REQUEST, pluginContext),
    };
    // is_sorted lets equal neighbours pass, so adjacent_find rules those out; together they demand
    // strictly rising offsets.
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
    EXPECT_EQ(std::adjacent_find(std::begin(order), std::end(order)), std::end(order));

    HANDLE printer = open(kPrinter);
    uint32_t handle = 0;
    GNTPrinterInterface* driver = acquire(printer, handle);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->probeWriteAccess(), 1);
    ASSERT_EQ(driver->loadSettings(nullptr), 1);

    // Both masks have bit 0 set, so that bit can't decide the result: 0x3 leaves the attribute at
    // 0, while 0x10001 makes it 1.
    SheetTestProvider queries(0x10001), channels(0x3);
    const struct {
        const char* what;
        GProvider* provider;
        int16_t value313;
    } cases[] = {
        {"no provider", nullptr, 0},
        {"a provider of channels only", &channels, 0},
        {"a provider of device queries", &queries, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.provider) {
            ASSERT_EQ(GProviderList::instance().registerProvider(c.provider, "Sheet Test"), 0);
        }
        PROPSHEET_REQUEST* request = driver->makeSheetRequest();
        // Done before the checks, because a failing ASSERT returns at once and would leave the
        // shared list pointing at a dead local object. The request must have worked out the
        // provider's part by now.
        if (c.provider) (void)GProviderList::instance().unregisterProvider("Sheet Test");
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->size, sizeof(PROPSHEET_REQUEST));
        EXPECT_EQ(request->driver, static_cast<GUIDriver*>(driver));
        ASSERT_NE(request->platform, nullptr);
        EXPECT_EQ(request->platform->family(), 4) << "the NT family";
        EXPECT_EQ(request->deviceModel, driver->deviceModel());
        EXPECT_EQ(request->module, m_library);
        EXPECT_EQ(request->sheetKind, 0u);
        EXPECT_EQ(request->flags, 0u);
        EXPECT_EQ(request->hostSheet, nullptr);
        EXPECT_EQ(request->pluginContext, nullptr);
        EXPECT_EQ(request->applyState, 2);
        ASSERT_NE(request->settings, nullptr);
        const auto* value =
            dynamic_cast<const GValueAttribute*>(request->settings->findByKey(eAttr_DeviceQueriesAvailable));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->value(), c.value313);
        // The tree is the request's own, not the DEVMODE object's.
        EXPECT_NE(request->settings, driver->devMode()->settings());
        // The DEVMODE's own tree doesn't carry this group, so the request's tree has to be joined
        // with the groups kept outside it.
        EXPECT_NE(request->settings->findByKey(eAttr_PrinterOptions), nullptr);
        driver->freeSheetRequest(request);
    }
    driver->freeSheetRequest(nullptr);
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(printer);
}

// A connection to the print server "srv": its list files lie in the
// platform's place for the server's driver directory.
class ServerCopyTest : public DriverObjectTest {
protected:
    void SetUp() override
    {
        DriverObjectTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so the outcome
        // must be asked for before m_factory is used.
        if (HasFatalFailure()) return;
        kv::platform::spooler::PrinterRecord connection;
        connection.name = u"\\\\srv\\Q";
        connection.serverName = u"\\\\srv";
        connection.driverName = kDriver;
        connection.portName = u"LPT1:";
        kv::platform::SpoolerControl::putPrinter(connection);
        m_serverDirectory = *kv::platform::hostPathOf(std::u16string_view(u"\\\\srv\\print$\\w32x86\\2"));
        fs::create_directories(m_serverDirectory);
        RWWString local;
        m_factory->driverDirectory(local);
        m_localDirectory = utf16ToUtf8(local.str());
    }

    // The temporary stream closes at the end of the statement, so the text is complete on return.
    // An existing file is truncated, which the event test relies on in each pass.
    void writeServerFile(const char* name, const char* text) { std::ofstream(m_serverDirectory / name) << text; }

    // Sets the list files of the printer's font storages.
    void setListFiles(GNTPrinterInterface& driver, const std::vector<std::pair<int, std::u16string>>& files)
    {
        // The store writes to this driver's printer, so the driver needs a handle that may write.
        // A failing ASSERT here leaves the helper, not the test.
        std::unique_ptr<GSettingsStore> store(m_factory->newSettingsStore(&driver));
        ASSERT_NE(store, nullptr);
        for (const auto& [index, path] : files)
            ASSERT_EQ(SetFontStoragePath(*store, index, RWWString(path)), 1) << index;
    }

    fs::path m_serverDirectory;
    fs::path m_localDirectory;
};

// A list file is fetched by its base name if its setting points into the local driver directory. A
// bare name and a full path into that directory qualify; a path to another folder and one that
// leaves through ".." don't.
TEST_F(ServerCopyTest, AConnectionFetchesItsListFilesByBaseNameIntoTheDriverDirectory)
{
    writeServerFile("fonts0.lst", "disk zero");
    writeServerFile("fonts6.lst", "dimm");
    // This file and the next exist on the server so that their absence locally comes from the path
    // check. Without a source the copy would fail anyway and prove nothing.
    writeServerFile("escape.lst", "must stay on the server");
    writeServerFile("outside.lst", "must stay on the server");
    HANDLE printer = open(u"\\\\srv\\Q", PRINTER_ALL_ACCESS);
    uint32_t handle = 0;
    GNTPrinterInterface* driver = acquire(printer, handle);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->isServerConnection(), 1);
    const fs::path elsewhere = m_root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    // The path at index 3 begins with the driver directory's own text, yet leads to its parent, so
    // comparing the start of the path wouldn't be enough to turn it away.
    setListFiles(*driver,
        {
            {0, u"fonts0.lst"},
            {6, kv::platform::utf8ToUtf16((m_localDirectory / "fonts6.lst").string())},
            {2, kv::platform::utf8ToUtf16((elsewhere / "outside.lst").string())},
            {3, kv::platform::utf8ToUtf16((m_localDirectory / ".." / "escape.lst").string())},
        });

    driver->copyFromServerDriverDirectory(RWWString(u"\\\\srv\\Q"));
    EXPECT_EQ(kv::test::fileBytes(m_localDirectory / "fonts0.lst"), "disk zero");
    EXPECT_EQ(kv::test::fileBytes(m_localDirectory / "fonts6.lst"), "dimm");
    EXPECT_FALSE(fs::exists(elsewhere / "outside.lst"));
    EXPECT_FALSE(fs::exists(m_localDirectory / "outside.lst"));
    EXPECT_FALSE(fs::exists(m_localDirectory.parent_path() / "escape.lst"));
    EXPECT_FALSE(fs::exists(m_localDirectory / "escape.lst"));
    // The caller's handle serves the rest of the call.
    EXPECT_EQ(driver->printerHandle(), printer);
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(printer);
}

TEST_F(ServerCopyTest, AddingTheConnectionAndRefreshingItsCacheFetchTheListFiles)
{
    HANDLE printer = open(u"\\\\srv\\Q", PRINTER_ALL_ACCESS);
    uint32_t handle = 0;
    GNTPrinterInterface* driver = acquire(printer, handle);
    ASSERT_NE(driver, nullptr);
    setListFiles(*driver, {{0, u"fonts0.lst"}});
    const struct {
        int event;
        bool copies;
    } cases[] = {
        {PRINTER_EVENT_ADD_CONNECTION, true},
        {PRINTER_EVENT_DELETE_CONNECTION, false},
        {PRINTER_EVENT_DELETE, false},
        {PRINTER_EVENT_CACHE_REFRESH, true},
        {PRINTER_EVENT_CACHE_DELETE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The text names the event and the local copy is removed in each pass, so a file found
        // afterwards comes from this event, not from an earlier one. The return value can't tell,
        // being TRUE in every row.
        const std::string text = "fonts of event " + std::to_string(c.event);
        writeServerFile("fonts0.lst", text.c_str());
        fs::remove(m_localDirectory / "fonts0.lst");
        char16_t name[] = u"\\\\srv\\Q";
        EXPECT_EQ(driver->printerEvent(name, c.event, 0, 0), TRUE);
        if (c.copies)
            EXPECT_EQ(kv::test::fileBytes(m_localDirectory / "fonts0.lst"), text);
        else
            EXPECT_FALSE(fs::exists(m_localDirectory / "fonts0.lst"));
    }
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(printer);
}

// The server has the file and the printer's setting names it, so nothing but the printer being
// local keeps the copy from happening.
TEST_F(ServerCopyTest, ALocalPrinterCopiesNothing)
{
    writeServerFile("fonts0.lst", "disk zero");
    HANDLE printer = open(kPrinter, PRINTER_ALL_ACCESS);
    uint32_t handle = 0;
    GNTPrinterInterface* driver = acquire(printer, handle);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->isServerConnection(), 0);
    setListFiles(*driver, {{0, u"fonts0.lst"}});
    driver->copyFromServerDriverDirectory(RWWString(kPrinter));
    EXPECT_FALSE(fs::exists(m_localDirectory / "fonts0.lst"));
    ASSERT_EQ(m_server->release(handle), 0);
    ClosePrinter(printer);
}

}  // namespace
