#include "tests/fuzz/RenderPdevFuzz.h"

#include "driverui/DevModeLayout.h"
#include "engine/host/ChunkedPrinterData.h"
#include "platform/gdi/DriverHost.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/PrinterInstall.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t kPrinter[] = u"KV Quillmark Q30/Q80";
constexpr char16_t kGroup365[] = u"365";

void renderCheck(bool condition)
{
    if (!condition) std::abort();
}

// A private state root with the printer installed from the build's model
// and KVRNDR loaded from the driver folder, for the whole run; the stored
// group 365 as installed, to put back.
struct RenderFuzzPrinter {
    kv::test::TempStateRoot root;
    std::unique_ptr<kv::gdi::DriverLibrary> driver;
    std::vector<uint8_t> group365;

    RenderFuzzPrinter()
    {
        ::setenv("KV_HOST_DRIVER_DIR", KV_RENDER_DRIVER_DIR, 1);
        renderCheck(!kv::gdi::installPrinter(kPrinter, "quillmark-q30-q80", KV_RENDER_MODELS_DIR));
        std::string problem;
        driver = kv::gdi::DriverLibrary::load("KVRNDR", problem);
        renderCheck(driver != nullptr);
        kv::platform::PrinterDataStore store(kv::platform::utf16ToUtf8(kPrinter));
        kv::host::ChunkedPrinterData chunks(store);
        uint32_t total = 0;
        renderCheck(chunks.get(kGroup365, nullptr, 0, total) == 1);
        group365.resize(total);
        renderCheck(chunks.get(kGroup365, group365.data(), total, total) == 1);
        group365.resize(total);
    }
};

void storeGroup365(const uint8_t* data, size_t size)
{
    kv::platform::PrinterDataStore store(kv::platform::utf16ToUtf8(kPrinter));
    renderCheck(kv::host::ChunkedPrinterData(store).set(kGroup365, data, size) == 1);
}

// One PDEV from enable to disable with a one-page document, through the
// driver's entries in the simulated engine.
void printOnePage(kv::gdi::DriverLibrary& driver, const std::vector<uint8_t>& devmode)
{
    kv::gdi::DeviceContext device(driver, kPrinter);
    renderCheck(device.enable(devmode));
    renderCheck(device.gdiInfo().ulLogPixelsX != 0 && device.gdiInfo().ulHorzRes != 0);
    renderCheck(device.startDoc(u"Fuzzed"));
    renderCheck(device.startPage());
    renderCheck(device.sendPage());
    renderCheck(device.endDoc());
    device.disable();
    // The printer takes the job, so that the queue the driver reads at each
    // enable stays as short for every input as for the first.
    (void)kv::platform::SpoolerControl::removeEndedJobs(kPrinter);
}

}  // namespace

void fuzzRenderPdev(const uint8_t* data, size_t size)
{
    using namespace DevModeLayout;
    static RenderFuzzPrinter printer;

    // The bytes are the whole DEVMODE the engine hands over: its sizes may
    // claim no more than that.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < kFields + 4) bytes.resize(kFields + 4, 0);
    const size_t publicPart = std::min<size_t>(getU16(bytes.data(), kSize), bytes.size());
    putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
    const size_t extra = std::min<size_t>(getU16(bytes.data(), kDriverExtraAt), bytes.size() - publicPart);
    putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(extra));
    bytes.resize(publicPart + extra);
    if (bytes.size() >= kFields + 4) printOnePage(*printer.driver, bytes);

    storeGroup365(data, size);
    printOnePage(*printer.driver, {});
    storeGroup365(printer.group365.data(), printer.group365.size());
}
