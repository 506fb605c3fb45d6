#include "tests/fuzz/RenderPdevFuzz.h"

#include "driverui/DevModeLayout.h"
#include "engine/host/ChunkedPrinterData.h"
#include "platform/gdi/DriverHost.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"
#include "tests/fuzz/WholeDriverRoot.h"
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
// The first byte of an object written whole into a stored settings group.
constexpr uint8_t kStoredObjectMark = ':';

void renderCheck(bool condition)
{
    if (!condition) std::abort();
}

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

// A private state root with the printer installed from the build's model
// and KVRNDR loaded from the driver folder, for the whole run; the stored
// group 365 as installed, to put back. A first page printed here fills what
// the driver and the engine keep from one PDEV to the next, so that every
// input, the first too, meets them as they stay.
struct RenderFuzzPrinter {
    kv::test::TempStateRoot root {kv::fuzz::wholeDriverStateParent()};
    std::unique_ptr<kv::gdi::DriverLibrary> driver;
    std::vector<uint8_t> group365;
    bool installedStored = true;  // whether group 365 holds the installed bytes

    // Group 365 as an input's PDEV is to read it. The installed group is
    // put back only before a PDEV that reads it, not after every stored
    // input: each store rewrites the printer's data file twice.
    void storeGroup(const uint8_t* data, size_t size)
    {
        storeGroup365(data, size);
        installedStored = false;
    }
    void storeInstalledGroup()
    {
        if (installedStored) return;
        storeGroup365(group365.data(), group365.size());
        installedStored = true;
    }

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
        printOnePage(*driver, {});
    }
};

}  // namespace

void fuzzRenderPdev(const uint8_t* data, size_t size)
{
    using namespace DevModeLayout;
    static RenderFuzzPrinter printer;

    // Bytes that begin as a stored object (its ':' mark) are the printer's
    // settings group 365, printed over with the default DEVMODE. A DEVMODE
    // never starts so usefully (its first bytes are a name), and one PDEV an
    // input keeps the inputs fast; which way an input goes, and the group
    // its PDEV reads, depend on its bytes alone.
    if (size != 0 && data[0] == kStoredObjectMark) {
        printer.storeGroup(data, size);
        printOnePage(*printer.driver, {});
        return;
    }

    // The bytes are the whole DEVMODE the engine hands over, over the
    // installed settings: its sizes may claim no more than that.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < kFields + 4) bytes.resize(kFields + 4, 0);
    const size_t publicPart = std::min<size_t>(getU16(bytes.data(), kSize), bytes.size());
    putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
    const size_t extra = std::min<size_t>(getU16(bytes.data(), kDriverExtraAt), bytes.size() - publicPart);
    putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(extra));
    bytes.resize(publicPart + extra);
    if (bytes.size() < kFields + 4) return;
    printer.storeInstalledGroup();
    printOnePage(*printer.driver, bytes);
}
