// The printer interface library as the spooler and applications use it:
// loaded by name from the driver directory, its entries called by name.
#include "driverui/winnt40/nt40qddi.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/osfactry.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winspool.h"
#include "tests/support/TempStateRoot.h"
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

namespace {

// A printer the spooler has never heard of, by handle and by name.
HANDLE const kUnknownHandle = reinterpret_cast<HANDLE>(uintptr_t {0x7FFF0001});
// A writable array, because entries such as DrvDeviceCapabilities and records such as
// DRIVER_UPGRADE_INFO_1 take the name as a non-const pointer, which a string literal cannot
// supply.
char16_t kUnknownName[] = u"Nobody";

// The entries of the library loaded by name, for one printer "Q" of the
// Quillmark driver installed in a private state root.
class EntryPointsTest : public ::testing::Test {
protected:
    // The printer is installed first, since the library is then loaded by name from the directory
    // the installation fills. A failed ASSERT here skips the test body but still runs TearDown, so
    // TearDown has to cope with members that are still null.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kvdrvui::installPrinter(
            u"Q", KV_TEST_MODEL_PATH, kv::platform::moduleFilePath(nullptr).parent_path(), error))
            << error;
        // Without the settings pages: their sheets would wait for a person.
        std::filesystem::remove(kv::platform::HostConfig::driverDirectory() / "libKVUIPLG.so");
        m_library = LoadLibraryA("KVDRVUI");
        ASSERT_NE(m_library, nullptr) << GetLastError();
        std::u16string name = u"Q";
        // Opened without PRINTER_DEFAULTS, so the handle carries only the default access rights.
        ASSERT_TRUE(OpenPrinterW(name.data(), &m_printer, nullptr));
    }
    // Both handles are tested before release: SetUp may have stopped early, and the unloading test
    // sets m_library to null after freeing it itself.
    void TearDown() override
    {
        if (m_printer) ClosePrinter(m_printer);
        if (m_library) FreeLibrary(m_library);
    }

    // Entry is a function type, usually taken by decltype from the driver header, so the pointer
    // from GetProcAddress is called with the declared signature. A missing entry is reported by
    // EXPECT, as ASSERT cannot be used in a function that returns a value; callers that keep the
    // pointer assert on it themselves.
    template <class Entry>
    Entry* entry(const char* name)
    {
        auto* found = reinterpret_cast<Entry*>(GetProcAddress(m_library, name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The number of driver objects the driver server holds registered.
    static uint32_t registered()
    {
        // With no driver server published, as after the library is unloaded, the count is 0 rather
        // than a crash.
        GDriverServer* server = GDriverServer::instance();
        return server ? server->driverCount() : 0;
    }

    // Constructed before SetUp runs and, as the first member, destroyed after the others, so
    // installation and TearDown both work inside the private state root.
    kv::test::TempStateRoot m_root;
    HMODULE m_library = nullptr;
    HANDLE m_printer = nullptr;
};

// One call of an entry, with the result it must give.
struct EntryCase {
    const char* what;
    // Results of different integer types widen to long long with their sign kept: a LONG of -1
    // still compares as -1, and a DWORD of 220 as 220.
    std::function<long long()> call;
    long long expected;
};

// Gives the entry's type and its name from one word. The name inside decltype is not evaluated, so
// the test needs no link to the library. It calls the fixture's entry(), so it works only inside a
// test body or a lambda that captures it.
#define KV_ENTRY(name) entry<decltype(name)>(#name)

// Opens a device sheet and deliberately leaves it open, so that unloading has a live driver object
// to release. The checks before FreeLibrary prove that the services were there to be taken away.
TEST_F(EntryPointsTest, AttachPublishesTheLibrarysServicesAndDetachTakesThemAway)
{
    ASSERT_NE(GOSFactory::instance(), nullptr);
    // A reference, so that typeid looks at the object's dynamic type and not at the declared base
    // class.
    const GOSFactory& factory = *GOSFactory::instance();
    // The text of typeid's name is up to the compiler and may carry extra characters around the
    // class name, hence a search and not a comparison.
    EXPECT_NE(std::string(typeid(factory).name()).find("GDriverUIOSFactory"), std::string::npos);
    ASSERT_NE(GDriverServer::instance(), nullptr);

    // A device sheet holds the printer's driver object from INIT on.
    DEVICEPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr};
    PROPSHEETUI_INFO info {};
    info.cbSize = sizeof info;
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    auto* sheets = entry<decltype(DrvDevicePropertySheets)>("DrvDevicePropertySheets");
    ASSERT_NE(sheets, nullptr);
    (void)sheets(&info, 0);
    // The sheet's UserData is where the library keeps its state between calls; nonzero means INIT
    // stored something there.
    EXPECT_NE(info.UserData, 0u);
    EXPECT_EQ(registered(), 1u);

    // Unloading releases it and takes the library's services and driver
    // server out of the engine, which stays loaded.
    ASSERT_TRUE(FreeLibrary(m_library));
    // Keeps TearDown from freeing the same library a second time.
    m_library = nullptr;
    EXPECT_EQ(GDriverServer::instance(), nullptr);
    EXPECT_EQ(GOSFactory::instance(), nullptr);
}

// Each call breaks a precondition that the entry can check without opening a printer. It must
// answer its own failure value, and no driver object may be left registered afterwards.
TEST_F(EntryPointsTest, TheEntriesOwnChecksComeBeforeAnyDriverObject)
{
    std::u16string printerName = u"Q", oldDirectory = u"old";
    DRIVER_UPGRADE_INFO_1 upgrade {printerName.data(), oldDirectory.data()};
    DRIVER_UPGRADE_INFO_1 noDirectory {printerName.data(), nullptr};
    DRIVER_UPGRADE_INFO_1 noName {nullptr, oldDirectory.data()};
    // INIT with lParamInit left at 0, so there is sheet info but no header.
    PROPSHEETUI_INFO noHeader {};
    noHeader.Reason = PROPSHEETUI_REASON_INIT;
    // The header set below is a good one and the reason is a later one than INIT, but UserData is
    // 0. The entry must answer 0 and must not make an object as if this were INIT.
    PROPSHEETUI_INFO laterCall {};
    laterCall.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    DEVICEPROPERTYHEADER device {sizeof device, 0, m_printer, nullptr};
    laterCall.lParamInit = reinterpret_cast<LPARAM>(&device);

    // The lambdas capture the records above by reference, so those must stay alive and unchanged
    // until the loop has run. The values differ by entry: 0 for the upgrades and for calls after
    // INIT, -1 for sheets lacking their header.
    const EntryCase cases[] = {
        {"upgrade at level 2", [&] { return KV_ENTRY(DrvUpgradePrinter)(2, reinterpret_cast<LPBYTE>(&upgrade)); }, 0},
        {"upgrade without a record", [&] { return KV_ENTRY(DrvUpgradePrinter)(1, nullptr); }, 0},
        {"upgrade without the old directory",
            [&] { return KV_ENTRY(DrvUpgradePrinter)(1, reinterpret_cast<LPBYTE>(&noDirectory)); }, 0},
        {"upgrade without the printer's name",
            [&] { return KV_ENTRY(DrvUpgradePrinter)(1, reinterpret_cast<LPBYTE>(&noName)); }, 0},
        {"device sheets without sheet info",
            [&] { return KV_ENTRY(DrvDevicePropertySheets)(nullptr, reinterpret_cast<LPARAM>(&device)); }, -1},
        {"device sheets without a header", [&] { return KV_ENTRY(DrvDevicePropertySheets)(&noHeader, 0); }, -1},
        {"document sheets without a header", [&] { return KV_ENTRY(DrvDocumentPropertySheets)(nullptr, 0); }, -1},
        {"a device sheet call after INIT with empty user data",
            [&] { return KV_ENTRY(DrvDevicePropertySheets)(&laterCall, 0); }, 0},
        {"a document sheet call after INIT with empty user data",
            [&] { return KV_ENTRY(DrvDocumentPropertySheets)(&laterCall, 0); }, 0},
        {"DevQueryPrintEx without a record", [&] { return KV_ENTRY(DevQueryPrintEx)(nullptr); }, 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each call, so an error code left by an earlier case cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(c.call(), c.expected);
        // rfind with position 0 tests for a prefix: only the four cases whose text starts with
        // "upgrade" must also set the last error. Renaming a case can therefore switch this check
        // off.
        if (std::string(c.what).rfind("upgrade", 0) == 0) {
            EXPECT_EQ(GetLastError(), DWORD {ERROR_INVALID_PARAMETER});
        }
        // Both later-call cases share this record, so it must still be empty after the first for
        // the second to test the same thing.
        EXPECT_EQ(laterCall.UserData, 0u);
        EXPECT_EQ(registered(), 0u);
    }
}

// The arguments are well formed here and only the printer is unknown, so the entries get past the
// checks of the previous test and fail on the printer itself. The answer is 0 except for
// DrvDocumentEvent, which has its own failure value.
TEST_F(EntryPointsTest, AnUnknownPrinterGivesEachEntryItsFailureValue)
{
    std::u16string oldDirectory = u"old";
    DRIVER_UPGRADE_INFO_1 upgrade {kUnknownName, oldDirectory.data()};
    DEVICEPROPERTYHEADER device {sizeof device, 0, kUnknownHandle, nullptr};
    DOCUMENTPROPERTYHEADER document {sizeof document, 0, kUnknownHandle, nullptr, nullptr, nullptr, 0, 0};
    // Reason is left at zero, which is PROPSHEETUI_REASON_INIT.
    PROPSHEETUI_INFO deviceInit {};
    deviceInit.lParamInit = reinterpret_cast<LPARAM>(&device);
    PROPSHEETUI_INFO documentInit {};
    documentInit.lParamInit = reinterpret_cast<LPARAM>(&document);
    DEVQUERYPRINT_INFO query {sizeof query, 1, kUnknownHandle, nullptr, nullptr, 0, 0};
    LONG needed = 0;

    const EntryCase cases[] = {
        {"DrvDeviceCapabilities",
            [&] { return KV_ENTRY(DrvDeviceCapabilities)(kUnknownHandle, kUnknownName, DC_SIZE, nullptr, nullptr); },
            0},
        {"DrvDocumentProperties",
            [&] { return KV_ENTRY(DrvDocumentProperties)(nullptr, kUnknownHandle, kUnknownName, nullptr, nullptr, 0); },
            0},
        {"DrvAdvancedDocumentProperties",
            [&] {
                return KV_ENTRY(DrvAdvancedDocumentProperties)(nullptr, kUnknownHandle, kUnknownName, nullptr, nullptr);
            },
            0},
        {"PrinterProperties", [&] { return KV_ENTRY(PrinterProperties)(nullptr, kUnknownHandle); }, 0},
        {"DrvDocumentPropertySheets at INIT", [&] { return KV_ENTRY(DrvDocumentPropertySheets)(&documentInit, 0); }, 0},
        {"DrvDocumentPropertySheets without sheet info",
            [&] { return KV_ENTRY(DrvDocumentPropertySheets)(nullptr, reinterpret_cast<LPARAM>(&document)); }, 0},
        {"DrvConvertDevMode",
            [&] { return KV_ENTRY(DrvConvertDevMode)(kUnknownName, nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT); },
            0},
        {"DrvDevicePropertySheets at INIT", [&] { return KV_ENTRY(DrvDevicePropertySheets)(&deviceInit, 0); }, 0},
        {"DevQueryPrintEx", [&] { return KV_ENTRY(DevQueryPrintEx)(&query); }, 0},
        {"DrvUpgradePrinter", [&] { return KV_ENTRY(DrvUpgradePrinter)(1, reinterpret_cast<LPBYTE>(&upgrade)); }, 0},
        {"DrvPrinterEvent", [&] { return KV_ENTRY(DrvPrinterEvent)(kUnknownName, PRINTER_EVENT_INITIALIZE, 0, 0); }, 0},
        {"DrvDocumentEvent",
            [&] {
                return KV_ENTRY(DrvDocumentEvent)(
                    kUnknownHandle, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr);
            },
            DOCUMENTEVENT_FAILURE},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
        // A sheet whose INIT failed must leave nothing in UserData, or a later call would take it
        // for an open sheet.
        EXPECT_EQ(deviceInit.UserData, 0u);
        EXPECT_EQ(documentInit.UserData, 0u);
        EXPECT_EQ(registered(), 0u);
    }
}

// With a printer that exists, each entry gets far enough to need a driver object. The expected
// values mix successes and failures on purpose, because the object has to be given back on both
// paths.
TEST_F(EntryPointsTest, EachEntryGivesItsDriverObjectBackWhenItIsDone)
{
    std::u16string printerName = u"Q", oldDirectory = u"old";
    DRIVER_UPGRADE_INFO_1 upgrade {printerName.data(), oldDirectory.data()};
    DEVQUERYPRINT_INFO query {sizeof query, 1, m_printer, nullptr, nullptr, 0, 0};
    LONG needed = 0;
    // Each entry hands its driver object back, whatever it answers: the
    // DEVMODE's public size, the DEVMODE size for a request of mode 0, a
    // check without a DEVMODE and a printer's initialisation succeed, the
    // rest fail. The initialisation does not wait here.
    setenv("KV_HOST_PRINTER_INIT_WAIT", "0", 1);
    const EntryCase cases[] = {
        {"DrvDeviceCapabilities",
            [&] { return KV_ENTRY(DrvDeviceCapabilities)(m_printer, printerName.data(), DC_SIZE, nullptr, nullptr); },
            DWORD {220}},
        {"DrvDocumentProperties",
            [&] {
                // Mode 0 asks for no work, only for the size a caller must allocate: 1172 bytes,
                // of which 220 are the public part counted by DC_SIZE above.
                return KV_ENTRY(DrvDocumentProperties)(nullptr, m_printer, printerName.data(), nullptr, nullptr, 0);
            },
            1172},
        {"PrinterProperties", [&] { return KV_ENTRY(PrinterProperties)(nullptr, m_printer); }, 0},
        {"DrvConvertDevMode",
            [&] {
                return KV_ENTRY(DrvConvertDevMode)(printerName.data(), nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT);
            },
            0},
        {"DevQueryPrintEx", [&] { return KV_ENTRY(DevQueryPrintEx)(&query); }, 1},
        {"DrvUpgradePrinter", [&] { return KV_ENTRY(DrvUpgradePrinter)(1, reinterpret_cast<LPBYTE>(&upgrade)); }, 0},
        {"DrvPrinterEvent",
            [&] { return KV_ENTRY(DrvPrinterEvent)(printerName.data(), PRINTER_EVENT_INITIALIZE, 0, 0); }, 1},
        // A context whose creation fails (no output for the DEVMODE copy) is
        // not tracked.
        {"DrvDocumentEvent",
            [&] {
                return KV_ENTRY(DrvDocumentEvent)(
                    m_printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr);
            },
            DOCUMENTEVENT_FAILURE},
        {"DrvDocumentEvent of an untracked context",
            [&] {
                // No context was registered by the failed creation before it, so this deletion
                // finds nothing to delete and fails too.
                return KV_ENTRY(DrvDocumentEvent)(m_printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
            },
            DOCUMENTEVENT_FAILURE},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
        // Checked after each case and not once at the end, so that a leak is reported under the
        // entry that caused it.
        EXPECT_EQ(registered(), 0u);
    }
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests. The loop uses EXPECT, which lets execution come here even after a failed case.
    unsetenv("KV_HOST_PRINTER_INIT_WAIT");
}

// Unlike the one-call entries, a sheet spans several calls, and the object made at INIT must live
// until DESTROY.
TEST_F(EntryPointsTest, APropertySheetHoldsItsDriverObjectFromInitToDestroy)
{
    DEVICEPROPERTYHEADER device {sizeof device, 0, m_printer, nullptr};
    DOCUMENTPROPERTYHEADER document {sizeof document, 0, m_printer, nullptr, nullptr, nullptr, 0, 0};
    const struct {
        const char* what;
        const char* entryName;
        LPARAM header;
    } cases[] = {
        {"device sheets", "DrvDevicePropertySheets", reinterpret_cast<LPARAM>(&device)},
        {"document sheets", "DrvDocumentPropertySheets", reinterpret_cast<LPARAM>(&document)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The type of the device entry serves for both names, since the two sheet entries share
        // one signature.
        auto* sheets = entry<decltype(DrvDevicePropertySheets)>(c.entryName);
        ASSERT_NE(sheets, nullptr);
        // A new record for each case, so UserData starts at 0 and the first call is a real INIT.
        PROPSHEETUI_INFO info {};
        info.cbSize = sizeof info;
        info.lParamInit = c.header;
        for (WORD reason : {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER}) {
            info.Reason = reason;
            (void)sheets(&info, 0);
            EXPECT_NE(info.UserData, 0u);
            // Still one after GET_INFO_HEADER: the later call finds the object through UserData
            // and does not make a second.
            EXPECT_EQ(registered(), 1u);
        }
        info.Reason = PROPSHEETUI_REASON_DESTROY;
        (void)sheets(&info, 0);
        // Back to 0 also means that the document sheets start from a clean count.
        EXPECT_EQ(registered(), 0u);
    }
}

}  // namespace
