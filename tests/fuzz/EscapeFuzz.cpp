#include "tests/fuzz/EscapeFuzz.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/DriverHost.h"
#include "platform/spooler/SpoolerControl.h"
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

void escapeCheck(bool condition)
{
    if (!condition) std::abort();
}

// A private state root with both printers installed from the build's models
// and KVRNDR loaded from the driver folder, for the whole run.
struct EscapeFuzzPrinters {
    kv::test::TempStateRoot root;
    std::unique_ptr<kv::gdi::DriverLibrary> driver;

    EscapeFuzzPrinters()
    {
        ::setenv("KV_HOST_DRIVER_DIR", KV_RENDER_DRIVER_DIR, 1);
        for (const auto& printer : kPrinters)
            escapeCheck(!kv::gdi::installPrinter(printer.name, printer.model, KV_RENDER_MODELS_DIR));
        std::string problem;
        driver = kv::gdi::DriverLibrary::load("KVRNDR", problem);
        escapeCheck(driver != nullptr);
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

void runCalls(kv::gdi::DriverLibrary& driver, const char16_t* printer, const uint8_t* data, size_t size)
{
    {
        kv::gdi::DeviceContext device(driver, printer);
        escapeCheck(device.enable({}));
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
        device.disable();
    }
    kv::gdi::DeviceContext next(driver, printer);
    escapeCheck(next.enable({}));
    escapeCheck(next.startDoc(u"After"));
    escapeCheck(next.startPage());
    escapeCheck(next.sendPage());
    escapeCheck(next.endDoc());
    next.disable();
    // The printer takes the jobs, so that the queue the driver reads at each
    // enable stays as short for every input as for the first.
    (void)kv::platform::SpoolerControl::removeEndedJobs(printer);
}

}  // namespace

void fuzzEscapes(const uint8_t* data, size_t size)
{
    static EscapeFuzzPrinters printers;
    for (const auto& printer : kPrinters)
        runCalls(*printers.driver, printer.name, data, size);
}
