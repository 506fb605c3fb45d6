#pragma once
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/EngineObjects.h"
#include "platform/gdi/Winddi.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/Winspool.h"
#include "engine/driver/GDriverServer.h"
#include "platform/text/TextConversion.h"
#include "render/DriverEntry.h"
#include "render/GPdevNT.h"
#include "render/GPrinterDeviceNT.h"
#include "render/KMRuntime.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/PrinterInstall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

inline constexpr char16_t kQuillmark[] = u"KV Quillmark Q30/Q80";

// The leak report of the run-time's debug heap, as the driver writes it at
// stop: no block left gives kNoDebugHeapLeak.
inline constexpr char kNoDebugHeapLeak[] = " Displaying memory leak data!\nTail of linked memory list is NULL!\n";
inline std::string debugHeapLeakReport()
{
    ::setenv("KV_GDI_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    KMReportLeaks();
    std::string report = testing::internal::GetCapturedStderr();
    ::unsetenv("KV_GDI_DEBUG");
    return report;
}

// A private state root with the Quillmark Q30/Q80 installed from the build's
// model, the engine's control surface at its defaults and the driver enabled
// in this process (its own sources, linked into the tests). Devices are made
// as the platform services make them, for a printer handle opened with every
// right, and their driver data loaded as the driver server loads it.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
        const auto problem = kv::gdi::installPrinter(kQuillmark, "quillmark-q30-q80", KV_RENDER_MODELS_DIR);
        ASSERT_FALSE(problem) << *problem;
        m_printer = openPrinter(kQuillmark);
        DRVENABLEDATA record {};
        ASSERT_TRUE(DrvEnableDriver(ENGINE_VERSION_NT5, sizeof record, &record));
    }
    void TearDown() override
    {
        DrvDisableDriver();
        for (HANDLE printer : m_opened)
            ClosePrinter(printer);
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
    }

    HANDLE openPrinter(const std::u16string& name)
    {
        std::u16string copy = name;
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(copy.data(), &printer, &defaults));
        if (printer != nullptr) m_opened.push_back(printer);
        return printer;
    }

    // A device handle the engine knows, naming the printer's driver data.
    static HDEV newHdev(const std::u16string& printer = kQuillmark)
    {
        static std::atomic<uintptr_t> next {0x7000};
        auto* hdev = reinterpret_cast<HDEV>(next.fetch_add(8));
        kv::gdi::setDeviceNames(hdev, kv::platform::utf8ToUtf16(kv::platform::driverDataFile(printer).string()), u"");
        return hdev;
    }

    // A printer device of the Quillmark with its driver data loaded, not
    // registered with the driver server.
    std::unique_ptr<GPrinterDeviceNT> newDevice()
    {
        auto device = std::make_unique<GPrinterDeviceNT>(
            m_printer, RWWString(kQuillmark), RWWString(kQuillmark), RWWString(u"FILE:"), newHdev());
        EXPECT_EQ(GDriverServer::instance()->loadDriver(device.get()), 1);
        return device;
    }

    // Enables the device's PDEV (record `pdev`) with a DEVMODE, filling the
    // two records; then completes it as the engine would.
    static BOOL enable(
        GDeviceNT& device, GPdevNT& pdev, std::vector<uint8_t> devmode, GDIINFO* gdi = nullptr, DEVINFO* dev = nullptr)
    {
        GDIINFO gdiInfo {};
        DEVINFO devInfo {};
        pdev = {0, &device};
        auto* dm = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data());
        std::u16string port = u"FILE:";
        const BOOL ok = device.enablePDEV(&pdev, dm, port.data(), 0, nullptr, sizeof gdiInfo,
            reinterpret_cast<ULONG*>(&gdiInfo), sizeof devInfo, &devInfo, device.hdev(), nullptr, nullptr);
        if (ok) device.completePDEV(device.hdev());
        if (gdi != nullptr) *gdi = gdiInfo;
        if (dev != nullptr) *dev = devInfo;
        return ok;
    }

    // A public DEVMODE with the fields given (dmFields set for each).
    static std::vector<uint8_t> publicDevMode(std::initializer_list<std::pair<DWORD, short>> fields = {})
    {
        DEVMODEW dm {};
        dm.dmSize = sizeof dm;
        dm.dmSpecVersion = 0x401;
        for (const auto& [bit, value] : fields) {
            dm.dmFields |= bit;
            if (bit == DM_ORIENTATION) dm.dmOrientation = value;
            if (bit == DM_PAPERSIZE) dm.dmPaperSize = value;
            if (bit == DM_COPIES) dm.dmCopies = value;
            if (bit == DM_PRINTQUALITY) dm.dmPrintQuality = value;
            if (bit == DM_YRESOLUTION) dm.dmYResolution = value;
        }
        std::vector<uint8_t> bytes(sizeof dm);
        std::memcpy(bytes.data(), &dm, sizeof dm);
        return bytes;
    }

    TempStateRoot m_root;
    HANDLE m_printer = nullptr;
    std::vector<HANDLE> m_opened;
};

}  // namespace kv::test
