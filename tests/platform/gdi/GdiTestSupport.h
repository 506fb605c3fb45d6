/*
 * Gives the printing tests a common setup: a fixture that puts one printer into a temporary state
 * root, and a holder that creates, locks and releases an engine bitmap. A test can load the
 * driver, set the band height through the printer's data, run a job, and then read the driver's
 * log or the job's spooled bytes. Engine controls and spooler faults are reached through static
 * calls, not through the fixture, so they are reset on both sides of a test.
 */
#pragma once
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/EngineObjects.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {

inline constexpr char16_t kTestPrinter[] = u"GDI Test Printer";

// A private state root with one spooler printer, the engine's control
// surface back at its defaults, and the test driver's controls.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
        kv::platform::spooler::PrinterRecord record;
        record.name = kTestPrinter;
        record.portName = u"FILE:";
        record.driverName = u"GDI Test Driver";
        kv::platform::SpoolerControl::putPrinter(record);
    }
    void TearDown() override
    {
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
    }

    // The test driver, enabled; its log starts empty.
    std::unique_ptr<kv::gdi::DriverLibrary> loadDriver()
    {
        std::string error;
        auto driver = kv::gdi::DriverLibrary::load("kvgditestdriver", error);
        EXPECT_TRUE(driver) << error;
        if (driver) {
            call<void (*)()>(*driver, "TestDriverReset")();
            m_driverModule = driver->module();
        }
        return driver;
    }

    // F must match the export's real signature, because the cast checks nothing.
    template <class F>
    static F call(kv::gdi::DriverLibrary& driver, const char* name)
    {
        return reinterpret_cast<F>(GetProcAddress(driver.module(), name));
    }

    std::vector<std::string> driverLog(kv::gdi::DriverLibrary& driver)
    {
        auto log = call<size_t (*)(char*, size_t)>(driver, "TestDriverLog");
        // The first call, with no buffer, gives the length, and the second fills the text. Reading
        // through c_str() below stops at the terminator, so the spare byte never ends up in a
        // line.
        std::string text(log(nullptr, 0) + 1, '\0');
        log(text.data(), text.size());
        std::vector<std::string> lines;
        std::istringstream in(text.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::vector<uint8_t> devmode(DWORD width, DWORD height, DWORD bpp = 24)
    {
        DEVMODEW dm {};
        dm.dmSize = sizeof dm;
        dm.dmPelsWidth = width;
        dm.dmPelsHeight = height;
        dm.dmBitsPerPel = bpp;
        std::vector<uint8_t> bytes(sizeof dm);
        std::memcpy(bytes.data(), &dm, sizeof dm);
        return bytes;
    }

    static void setBandRows(DWORD rows)
    {
        HANDLE printer = nullptr;
        std::u16string name = kTestPrinter;
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        // A failure returns from this helper only; the calling test runs on.
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
        // Type 4 is REG_DWORD. The call returns an error code, so 0 means success.
        EXPECT_EQ(SetPrinterDataW(printer, u"BandRows", 4, reinterpret_cast<const BYTE*>(&rows), 4), 0u);
        ClosePrinter(printer);
    }

    // An unknown job and a job without bytes both give an empty vector.
    static std::vector<uint8_t> spooled(DWORD jobId)
    {
        for (const auto& job : kv::platform::SpoolerControl::jobs(kTestPrinter))
            if (job.id == jobId) return job.bytes;
        return {};
    }

    TempStateRoot m_root;
    // Null until loadDriver succeeds; nothing here frees it.
    HMODULE m_driverModule = nullptr;
};

// An engine bitmap of the engine's own, locked, deleted with the holder.
class TestBitmap {
public:
    TestBitmap(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN)
    {
        m_handle = EngCreateBitmap({width, height}, 0, format, flags, nullptr);
        m_surface = m_handle ? EngLockSurface(m_handle) : nullptr;
    }
    ~TestBitmap()
    {
        // Released in the reverse order of the constructor, skipping whatever step failed there.
        if (m_surface) EngUnlockSurface(m_surface);
        if (m_handle) EngDeleteSurface(m_handle);
    }
    // A copy would unlock and delete the same surface twice.
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    SURFOBJ* get() const { return m_surface; }
    HSURF handle() const { return m_handle; }
    // get() must not be null, since the size is read from the surface.
    void fill(ULONG value)
    {
        RECTL all {0, 0, m_surface->sizlBitmap.cx, m_surface->sizlBitmap.cy};
        EngEraseSurface(m_surface, &all, value);
    }

private:
    HSURF m_handle = nullptr;
    SURFOBJ* m_surface = nullptr;
};

}  // namespace kv::test
