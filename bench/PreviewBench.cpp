// One paint of the print preview into a 200 by 260 item: four pages per
// sheet with page numbers, a diagonal watermark on every page and binding
// marks, plain and with the mirror image (which swaps the sheet's pixels one
// by one). A paint should stay well within a screen refresh (16 ms), the
// mirrored one within three times the plain one.
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/driver/GDriverServer.h"
#include "platform/dc/DeviceContext.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Templates.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"
#include "uiplugin/pages/GPage.h"
#include "uiplugin/preview/GPreviewDrawing.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Times the preview control's paint routine by calling it directly with the draw request a dialog
// would receive, on a device context in memory. One fixture, built at first use and shared by both
// benchmarks, installs a driver and a printer, opens the printer's settings and places the control
// in a dialog that is never shown. paintPreview writes the mirror setting into those shared
// settings before its loop, so the order in which the benchmarks run does not matter.
constexpr int kItem = 1070;
// The id here must agree with the dialog template, the GetDlgItem lookup and the draw request,
// which is why they share the constant.
const GDialogControl::Item kItems[] = {{kItem, 901}, {0, 0}};

// The Quillmark installed as "Quill One" in a private state root, its sheet
// model over the printer's defaults changed for the benchmark, and a page
// with the preview item.
struct PreviewBenchPrinter {
    // The first member, so it is made before the constructor body copies files and installs the
    // printer, and removed after everything else has been let go.
    kv::test::TempStateRoot root;
    std::unique_ptr<GOSFactory> factory;
    HMODULE library = nullptr;
    GDriverServer* server = nullptr;
    HANDLE printer = nullptr;
    uint32_t handle = 0;
    GNTPrinterInterface* driver = nullptr;
    // Owned here and deleted in the destructor. The model is given the address of this pointer, so
    // the fixture must stay where it is and the settings must outlive the model.
    GAttributeComposite* settings = nullptr;
    std::unique_ptr<GSheetModel> model;
    std::unique_ptr<GPage> page;
    // Borrowed from the page, which owns the control once it is added; not valid after the page is
    // reset.
    GPreviewDrawing* drawing = nullptr;
    HWND window = nullptr;
    HWND item = nullptr;

    PreviewBenchPrinter()
    {
        const fs::path directory = kv::platform::HostConfig::driverDirectory();
        // The copies keep their file names, and must be in place before the library is loaded from
        // the driver directory below.
        for (const char* file : {KV_BENCH_RESOURCES_PATH, KV_BENCH_RESOURCES_PATH ".kvres", KV_BENCH_APPFLAGS_PATH})
            fs::copy_file(file, directory / fs::path(file).filename());
        const fs::path resources = directory / fs::path(KV_BENCH_RESOURCES_PATH).filename();
        factory.reset(GDriverUIOSFactory::install());
        library = LoadLibraryExA(resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        factory->setValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(library)));
        GDriverServer::create();
        server = GDriverServer::instance();
        // Mutable strings, because the spooler structures take non-const pointers; they have to
        // stay alive until the calls that read them return.
        std::u16string driverName = u"KV Quillmark Bench", environment = u"Windows NT x86", renderer = u"KVRNDR.DLL",
                       config = u"KVDRVUI.DLL", data = kv::platform::utf8ToUtf16(KV_BENCH_MODEL_PATH);
        DRIVER_INFO_3W info {};
        info.cVersion = 2;
        info.pName = driverName.data();
        info.pEnvironment = environment.data();
        info.pDriverPath = renderer.data();
        info.pDataFile = data.data();
        info.pConfigFile = config.data();
        // The level, 3, has to match the structure passed. The driver goes in before the printer,
        // which refers to it by name.
        AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
        std::u16string printerName = u"Quill One", port = u"LPT1:";
        PRINTER_INFO_2W added {};
        added.pPrinterName = printerName.data();
        added.pPortName = port.data();
        added.pDriverName = driverName.data();
        // Adding a printer also opens it. That handle is closed at once, and the printer is opened
        // again with full access for the driver interface.
        ClosePrinter(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added)));
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        OpenPrinterW(printerName.data(), &printer, &defaults);
        driver = dynamic_cast<GNTPrinterInterface*>(server->acquire(new GPrinterKey(printer, RWWString()), &handle));
        settings = driver->defaultSettings();
        model = std::make_unique<GSheetModel>(*driver, &settings, 0);
        GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(resources.string())));
        // The first pair spells out its type so that the list's element type can be deduced; the
        // other braces follow it.
        for (const auto& [key, value] : {std::pair<int32_t, int16_t> {eAttr_PagesPerSheet, 4}, {eAttr_Duplex, 1},
                 {eAttr_PrintOnBackSide, 1}, {eAttr_ColorMode, 0}, {eAttr_Key575, 0}})
            put(key, value);
        addWatermark();

        kv::platform::DialogTemplate dialog;
        dialog.style = WS_POPUP;
        dialog.cx = 200;
        dialog.cy = 200;
        // Owner-drawn, so the control's picture is left to the dialog's code. The 10 by 10 here is
        // in dialog units and is replaced by a size in pixels once the window exists.
        dialog.controls.push_back(
            {kItem, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, 0, 0, 10, 10, u"Static", u""});
        const std::vector<uint8_t> bytes = kv::platform::writeDialogTemplate(dialog);
        page = std::make_unique<GPage>(model.get(), 0, 0);
        auto control = std::make_unique<GPreviewDrawing>(std::make_unique<GPreviewModel>(model.get()), kItems);
        // Taken before the move below, which leaves the unique pointer empty.
        drawing = control.get();
        page->addControl(std::move(control));
        // The page's address reaches the page procedure as the parameter of WM_INITDIALOG, so the
        // page must outlive the window.
        window = CreateDialogIndirectParamA(
            nullptr, bytes.data(), nullptr, &GPage::pageProcedure, reinterpret_cast<LPARAM>(page.get()));
        item = GetDlgItem(window, kItem);
        MoveWindow(item, 0, 0, 200, 260, FALSE);
    }

    ~PreviewBenchPrinter()
    {
        // Users go before what they use: the window before its page, the page with its control
        // before the model, the model before the settings, and the driver interface before the
        // printer handle. The unique pointers are reset by hand because their own destruction
        // would come after this body, too late for that order.
        DestroyWindow(window);
        page.reset();
        model.reset();
        delete settings;
        GUIResources::freeResourceLibrary();
        (void)server->release(handle);
        ClosePrinter(printer);
        delete server;
        factory.reset();
        FreeLibrary(library);
    }

    void put(int32_t key, int16_t value)
    {
        // An attribute already there is changed in place, so setting the same key for every run
        // does not pile up entries. The cast also gives null for an attribute of another type, and
        // a new one is then inserted.
        if (auto* found = dynamic_cast<GValueAttribute*>(settings->findByKey(key)))
            found->setValue(value);
        else
            settings->insert(new GValueAttribute(value, key));
    }

    void addWatermark()
    {
        auto* list = new GAttributeComposite(eAttr_WatermarkList);
        auto* definition = new GAttributeComposite(eAttr_Key380);
        definition->insert(new GStringAttribute("DRAFT", eAttr_WatermarkDefinitionName));
        definition->insert(new GStringAttribute("DRAFT", eAttr_WatermarkText));
        definition->insert(new GStringAttribute("Arial", eAttr_WatermarkFont));
        for (const auto& [key, value] : {std::pair<int32_t, int16_t> {eAttr_WatermarkFontStyle, 1},
                 {eAttr_WatermarkValue390, 150}, {eAttr_WatermarkValue393, 1}, {eAttr_WatermarkShade, 128}})
            definition->insert(new GValueAttribute(value, key));
        list->insert(definition);
        // The printer's defaults may already hold a list, so it is taken out and deleted before
        // the new one goes in. Deleting null does nothing, so a missing list needs no test.
        delete settings->removeByKey(eAttr_WatermarkList);
        settings->insert(list);
        delete settings->removeByKey(eAttr_WatermarkName);
        // Picks the watermark by name, so this string must equal the definition's name; the text
        // printed is a separate attribute that happens to read the same.
        settings->insert(new GStringAttribute("DRAFT", eAttr_WatermarkName));
    }
};

PreviewBenchPrinter& previewBenchPrinter()
{
    // Built on the first call rather than at program start, and kept because the library may call
    // a benchmark function several times while it settles the iteration count.
    static PreviewBenchPrinter printer;
    return printer;
}

void paintPreview(benchmark::State& state, int16_t mirror)
{
    PreviewBenchPrinter& printer = previewBenchPrinter();
    printer.put(eAttr_Key575, mirror);
    HDC dc = kv::dc::createImageDC(200, 260);
    // What WM_DRAWITEM would carry: a request to draw the whole static control, with a rectangle
    // as large as the image behind the device context.
    const DRAWITEMSTRUCT draw {ODT_STATIC, kItem, 0, ODA_DRAWENTIRE, 0, printer.item, dc, {0, 0, 200, 260}, 0};
    for (auto _ : state)
        printer.drawing->paint(draw);
    // A sheet without width means that nothing was laid out, and such a paint would otherwise be
    // reported as a very fast one.
    if (printer.drawing->sheetRect().right <= printer.drawing->sheetRect().left) state.SkipWithError("no sheet drawn");
    // Iterations over elapsed time: a paint of 16 ms would show as 62.5.
    state.counters["paints_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DeleteDC(dc);
}

void BM_PreviewPaint(benchmark::State& state) { paintPreview(state, 0); }
BENCHMARK(BM_PreviewPaint)->Unit(benchmark::kMicrosecond);

void BM_PreviewPaintMirrored(benchmark::State& state) { paintPreview(state, 1); }
BENCHMARK(BM_PreviewPaintMirrored)->Unit(benchmark::kMicrosecond);

}  // namespace
