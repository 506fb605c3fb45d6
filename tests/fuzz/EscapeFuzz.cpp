#include "tests/fuzz/EscapeFuzz.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/DriverHost.h"
#include "platform/spooler/SpoolerControl.h"
#include "tests/fuzz/WholeDriverRoot.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/PrinterInstall.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr struct {
    const char16_t* name;
    const char* model;
} kPrinters[] = {
    {u"KV Quillmark Q30/Q80", "quillmark-q30-q80"},
    {u"KV Quillmark Q80 PS", "quillmark-q80-ps"},
};

// The numbers the driver handles, and some beside them.
constexpr uint32_t kNumbers[] = {8, 17, 19, 20, 33, 36, 37, 38, 42, 513, 514, 4096, 4097, 4098, 4099, 4102, 4110, 4111,
    4112, 4113, 4115, 19025, 20552, 20553, 20554, 20555, 20556, 20557, 0x630AA6FA, 0x303EB8EE};
// The largest input and output of one call.
constexpr size_t kLargestBuffer = 4096;
// The simulated engine keeps the memory of a call's objects poisoned after
// the call, the last 512 blocks of a device context, to catch a late use.
// Until they are held a call keeps more blocks than it frees, and libFuzzer,
// seeing more allocations than frees in an input, runs it again and searches
// the heap for leaks. A new PDEV's device context is filled first by calls
// of an escape the driver refuses, two blocks each.
constexpr uint32_t kRefusedEscape = 0;
constexpr size_t kFillingCalls = 300;

void escapeCheck(bool condition)
{
    if (!condition) std::abort();
}

// A private state root with both printers installed from the build's models
// and KVRNDR loaded from the driver folder, and a PDEV of each printer, for
// the whole run: the inputs are the calls of a document, and the PDEV under
// them is set up once.
struct EscapeFuzzPrinters {
    kv::test::TempStateRoot root {kv::fuzz::wholeDriverStateParent()};
    std::unique_ptr<kv::gdi::DriverLibrary> driver;
    std::unique_ptr<kv::gdi::DeviceContext> devices[std::size(kPrinters)];

    EscapeFuzzPrinters()
    {
        ::setenv("KV_HOST_DRIVER_DIR", KV_RENDER_DRIVER_DIR, 1);
        for (const auto& printer : kPrinters)
            escapeCheck(!kv::gdi::installPrinter(printer.name, printer.model, KV_RENDER_MODELS_DIR));
        std::string problem;
        driver = kv::gdi::DriverLibrary::load("KVRNDR", problem);
        escapeCheck(driver != nullptr);
        // A PDEV enabled and disabled first makes the engine's tables of
        // objects before this object is complete, so that they outlive the
        // PDEVs this object disables at the program's end.
        kv::gdi::DeviceContext first(*driver, kPrinters[0].name);
        escapeCheck(first.enable({}));
        first.disable();
        // Each printer's PDEV is ready before the first input, as for the
        // others.
        for (size_t printer = 0; printer < std::size(kPrinters); ++printer)
            (void)device(printer);
    }
    // The printer's PDEV, enabled anew when there is none.
    kv::gdi::DeviceContext& device(size_t printer)
    {
        if (!devices[printer]) {
            devices[printer] = std::make_unique<kv::gdi::DeviceContext>(*driver, kPrinters[printer].name);
            escapeCheck(devices[printer]->enable({}));
            for (size_t call = 0; call < kFillingCalls; ++call)
                (void)devices[printer]->drawEscape(kRefusedEscape, {});
        }
        return *devices[printer];
    }
    void dropDevice(size_t printer)
    {
        devices[printer]->disable();
        devices[printer].reset();
    }
};

// Reads what the bytes hold, as far as they hold it.
class Calls {
public:
    Calls(const uint8_t* data, size_t size) : m_at(data), m_end(data + size) { }
    bool done() const { return m_at >= m_end; }
    uint8_t byte() { return m_at < m_end ? *m_at++ : 0; }
    uint16_t word()
    {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t number()
    {
        const uint8_t index = byte();
        if (index < std::size(kNumbers)) return kNumbers[index];
        const uint32_t low = word();
        return low | uint32_t(word()) << 16;
    }
    std::vector<uint8_t> bytes(size_t count)
    {
        const size_t taken = std::min<size_t>(count, size_t(m_end - m_at));
        std::vector<uint8_t> out(m_at, m_at + taken);
        m_at += taken;
        return out;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

bool printsAPage(kv::gdi::DeviceContext& device, const char16_t* name)
{
    return device.startDoc(name) && device.startPage() && device.sendPage() && device.endDoc();
}

void runCalls(EscapeFuzzPrinters& printers, size_t printer, const uint8_t* data, size_t size)
{
    kv::gdi::DeviceContext& device = printers.device(printer);
    escapeCheck(device.startDoc(u"Escapes"));
    escapeCheck(device.startPage());
    Calls calls(data, size);
    while (!calls.done()) {
        const uint8_t entry = calls.byte() % 3;
        const uint32_t number = calls.number();
        const size_t inputSize = calls.word() % kLargestBuffer;
        std::vector<uint8_t> output(calls.word() % kLargestBuffer);
        const std::vector<uint8_t> input = calls.bytes(inputSize);
        if (entry == 0)
            (void)device.escape(number, input, &output);
        else if (entry == 1)
            (void)device.drawEscape(number, input);
        else
            (void)device.fontManagement("DejaVuSans.ttf", 100, number, input, &output);
    }
    // The page and the document end even when an escape failed the job.
    (void)device.sendPage();
    (void)device.endDoc();
    // The next document prints a page: on the same PDEV, or, when the escapes
    // left its job failed (a state only disabling the PDEV leaves), on a new
    // PDEV of the printer.
    if (!printsAPage(device, u"After")) {
        (void)device.endDoc(true);
        printers.dropDevice(printer);
        escapeCheck(printsAPage(printers.device(printer), u"After"));
    }
    // The printer takes the jobs, so that the queue the driver reads stays as
    // short for every input as for the first.
    (void)kv::platform::SpoolerControl::removeEndedJobs(kPrinters[printer].name);
}

}  // namespace

void fuzzEscapes(const uint8_t* data, size_t size)
{
    static EscapeFuzzPrinters printers;
    // One printer an input, as its first byte says: a document on each of
    // two printers would double every input's cost for calls that mostly
    // meet the same code.
    if (size == 0) return;
    runCalls(printers, data[0] % std::size(kPrinters), data + 1, size - 1);
}
