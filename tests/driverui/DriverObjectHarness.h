#pragma once
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/driver/GDriverServer.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/support/SpoolerPrinters.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace kv::test {

// The library's side of a process, for tests of its driver objects: a
// private state root, the library's platform services and a driver server,
// the Quillmark driver installed in the simulated spooler with its data
// file, and the printer "Quill One" on it. The library's module stands for
// itself through a module in the driver directory (the resource library,
// loaded as data), beside which the flags library lies.
class DriverObjectHarness : public ::testing::Test {
protected:
    static constexpr const char16_t* kDriver = u"KV Quillmark Test";
    static constexpr const char16_t* kPrinter = u"Quill One";

    void SetUp() override
    {
        namespace fs = std::filesystem;
        m_driverDirectory = kv::platform::HostConfig::driverDirectory();
        for (const char* file : {KV_TEST_RESOURCES_PATH, KV_TEST_RESOURCES_PATH ".kvres", KV_TEST_APPFLAGS_PATH})
            fs::copy_file(file, m_driverDirectory / fs::path(file).filename());
        ASSERT_EQ(GOSFactory::instance(), nullptr);
        m_factory = GDriverUIOSFactory::install();
        ASSERT_NE(m_factory, nullptr);
        m_library = LoadLibraryExA((m_driverDirectory / fs::path(KV_TEST_RESOURCES_PATH).filename()).c_str(), nullptr,
            LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_library, nullptr);
        m_factory->setValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_library)));
        GDriverServer::create();
        m_server = GDriverServer::instance();
        ASSERT_NE(m_server, nullptr);
        ASSERT_TRUE(installDriver(kDriver));
        ASSERT_TRUE(addPrinter(kPrinter, kDriver));
    }

    void TearDown() override
    {
        delete m_server;
        delete m_factory;
        if (m_library) FreeLibrary(m_library);
    }

    // The driver with the model as its data file, by default the Quillmark.
    static bool installDriver(std::u16string name, const char* model = KV_TEST_MODEL_PATH)
    {
        return installSpoolerDriver(std::move(name), model);
    }
    static bool addPrinter(std::u16string name, std::u16string driver, std::u16string port = u"LPT1:")
    {
        return addSpoolerPrinter(std::move(name), std::move(driver), std::move(port));
    }

    // A handle that may read the printer's data but not change it, unless
    // all access is asked for.
    static HANDLE open(std::u16string name, DWORD access = PRINTER_ACCESS_USE)
    {
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, access};
        HANDLE handle = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults)) << kv::platform::utf16ToUtf8(name);
        return handle;
    }

    // The printer's driver object as an entry acquires it; the handle it is
    // registered under in `handle`.
    GNTPrinterInterface* acquire(HANDLE printer, uint32_t& handle, const RWWString& name = RWWString())
    {
        return dynamic_cast<GNTPrinterInterface*>(m_server->acquire(new GPrinterKey(printer, name), &handle));
    }

    kv::test::TempStateRoot m_root;
    std::filesystem::path m_driverDirectory;
    GOSFactory* m_factory = nullptr;
    GDriverServer* m_server = nullptr;
    HMODULE m_library = nullptr;
};

// The harness with the Quillmark's driver object acquired, as an entry
// acquires it, through a handle with every right; released at the end.
class AcquiredDriverHarness : public DriverObjectHarness {
protected:
    void SetUp() override
    {
        DriverObjectHarness::SetUp();
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        m_driver = acquire(m_printer, m_handle);
        ASSERT_NE(m_driver, nullptr);
    }

    void TearDown() override
    {
        if (m_driver) (void)m_server->release(m_handle);
        if (m_printer) ClosePrinter(m_printer);
        DriverObjectHarness::TearDown();
    }

    HANDLE m_printer = nullptr;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
};

}  // namespace kv::test
