// The spooler's forms joined to the printer's media, with 0, 20 and 100 user
// forms beside the built-in ones: the paper names an application asks for,
// the walk of the offered forms the settings pages make, and a user form's
// media code mapped and back. Each reads the spooler's forms anew.
#include "engine/attributes/GAttributeComposite.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The Quillmark printer of the driver object tests, with its driver object.
class FormsBenchPrinter : public kv::test::DriverObjectHarness {
public:
    FormsBenchPrinter()
    {
        SetUp();
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        m_driver = acquire(m_printer, m_handle);
        // The printer keeps a default DEVMODE, as an installed one does: a
        // query adopts it instead of storing the defaults again.
        if (m_driver && m_driver->loadSettings(nullptr) == 1) (void)m_driver->storePrinterDevMode();
        if (m_driver) m_driver->dropDevMode();
    }
    ~FormsBenchPrinter() override
    {
        if (m_driver) (void)m_server->release(m_handle);
        if (m_printer) ClosePrinter(m_printer);
        TearDown();
    }
    void TestBody() override { }

    GNTPrinterInterface* driver() const { return m_driver; }

    // Adds or deletes user forms until there are `count`.
    void userForms(size_t count)
    {
        while (m_forms.size() > count) {
            std::u16string name = m_forms.back();
            DeleteFormW(m_printer, name.data());
            m_forms.pop_back();
        }
        while (m_forms.size() < count) {
            const std::string digits = std::to_string(m_forms.size());
            std::u16string name = u"Bench Form " + std::u16string(digits.begin(), digits.end());
            // Sizes from 90 x 140 mm up, all within the printer's limits.
            const LONG cx = 90000 + 1000 * static_cast<LONG>(m_forms.size()), cy = cx + 50000;
            FORM_INFO_1W form {FORM_USER, name.data(), {cx, cy}, {0, 0, cx, cy}};
            if (!AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&form))) break;
            m_forms.push_back(name);
        }
    }

private:
    HANDLE m_printer = nullptr;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
    std::vector<std::u16string> m_forms;
};

FormsBenchPrinter& formsBenchPrinter()
{
    static FormsBenchPrinter* printer = new FormsBenchPrinter;
    return *printer;
}

void BM_PaperNames(benchmark::State& state)
{
    FormsBenchPrinter& printer = formsBenchPrinter();
    printer.userForms(static_cast<size_t>(state.range(0)));
    std::vector<char16_t> names(64 * 256);
    std::u16string name = u"Quill One";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            printer.driver()->deviceCapabilities(nullptr, name.data(), DC_PAPERNAMES, names.data(), nullptr));
}
BENCHMARK(BM_PaperNames)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// The offer test of every form with the stored installed options read for
// each form, as against once a query in DC_PAPERNAMES.
void BM_OffersReadingTheOptionsPerForm(benchmark::State& state)
{
    FormsBenchPrinter& printer = formsBenchPrinter();
    printer.userForms(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const GNTDriver::Forms forms = printer.driver()->formsList();
        int offered = 0;
        for (uint32_t i = 0; i < forms.count; ++i)
            offered += printer.driver()->isFormOffered(forms, i, 600, 600, 0, 1);
        benchmark::DoNotOptimize(offered);
    }
}
BENCHMARK(BM_OffersReadingTheOptionsPerForm)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EnumerateOfferedForms(benchmark::State& state)
{
    FormsBenchPrinter& printer = formsBenchPrinter();
    printer.userForms(static_cast<size_t>(state.range(0)));
    const std::unique_ptr<GAttributeComposite> settings(printer.driver()->defaultSettings());
    const auto count = [](uint32_t, uint16_t, const char16_t*, void*) { return 1; };
    for (auto _ : state)
        benchmark::DoNotOptimize(printer.driver()->enumerateOfferedForms(count, nullptr, 1, settings.get()));
}
BENCHMARK(BM_EnumerateOfferedForms)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MapUserFormCodeAndBack(benchmark::State& state)
{
    FormsBenchPrinter& printer = formsBenchPrinter();
    printer.userForms(static_cast<size_t>(state.range(0)));
    // The last user form: after the 41 built-in ones.
    const auto position = static_cast<uint16_t>(41 + state.range(0));
    for (auto _ : state) {
        uint16_t code = 0, back = 0;
        benchmark::DoNotOptimize(printer.driver()->mapResourceID(position, &code));
        benchmark::DoNotOptimize(printer.driver()->unmapResourceID(code, &back));
    }
}
BENCHMARK(BM_MapUserFormCodeAndBack)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
