// The job context on the rendering path: every drawing command of a job goes
// through sendDrawingCommand, and every page builds its page state, so both
// must stay cheap next to what the generator does with them.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GServerKey.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/GPdlGenerator.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The harness's driver identity carries no state, so equality rests on the class alone: two
// separate objects count as the same driver, and a key of another class does not.
class BenchJobKey : public GServerKey {
public:
    int sameDriver(const GServerKey& other) const override
    {
        return dynamic_cast<const BenchJobKey*>(&other) != nullptr ? 1 : 0;
    }
};

// A generator that draws nothing.
class QuietGenerator : public GPdlGenerator {
public:
    // A new species starts from the default constructor, while copy() goes through the copy
    // constructor and so carries the state held in the base class over. Both hand back a new
    // object.
    QuietGenerator* newSpecies() const override { return new QuietGenerator; }
    QuietGenerator* copy() const override { return new QuietGenerator(*this); }
    // The four pen and brush overrides answer 0 without looking at the paint, so a null paint is
    // fine here.
    uint16_t setPenPattern(GRasterPaint*) override { return 0; }
    uint16_t setPenColor(GColorPaint*) override { return 0; }
    uint16_t setBrushPattern(GRasterPaint*) override { return 0; }
    uint16_t setBrushColor(GColorPaint*) override { return 0; }
    void removeFont(const RWCString&) override { }
};

class BenchJobContext : public GJobContext {
public:
    // Builds the device model by hand from the inside out: the generator goes into the printer,
    // the printer into the model, and each gets its key before it is inserted. The model is set
    // before the job settings are read. Virtual calls made while this body runs reach the
    // overrides of this class; from the base constructor they would not.
    BenchJobContext()
    {
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        auto* generator = new QuietGenerator;
        generator->setKey(eAttr_GeneratorChain);
        printer->insert(generator);
        auto* model = new GPeripheralComposite;
        model->setKey(eAttr_DeviceModel);
        model->insert(printer);
        setDeviceModel(model);
        readJobSettings();
    }
    void refreshApplicationFlags() override { }
    void updateMediaSettings() override { }
    // Returns a new tree on each call: a root with key 0 over the job, document, page and printer
    // option groups. GValueAttribute takes the value first and the key second, so the job asks for
    // 2 copies and the page for 1. The document and page groups are GState objects, the other two
    // plain composites, and the printer options stay empty.
    GAttributeComposite* newSettings() override
    {
        auto* tree = new GAttributeComposite(0);
        auto* job = new GAttributeComposite(eAttr_JobSettings);
        job->insert(new GValueAttribute(2, eAttr_Copies));
        tree->insert(job);
        auto* document = new GState(eAttr_DocumentSettings);
        document->insert(new GValueAttribute(0, eAttr_Orientation));
        tree->insert(document);
        auto* page = new GState(eAttr_PageSettings);
        page->insert(new GValueAttribute(1, eAttr_PageCopies));
        tree->insert(page);
        tree->insert(new GAttributeComposite(eAttr_PrinterOptions));
        return tree;
    }
    // Makes a new key on each call; two such keys still match through sameDriver, which compares
    // classes only.
    GServerKey* key() override { return new BenchJobKey; }
    GAttributeComposite* documentSettings() override { return nullptr; }
    uint32_t serverHandle() const override { return 1; }
    uint16_t deviceStatus() override { return 0; }
    void endOutermostPath(uint32_t) override { }
    int32_t closesFigure(uint32_t) override { return 0; }
};

void BM_SendDrawingCommand(benchmark::State& state)
{
    // One context serves the whole run, so its setup is not timed. Making the rectangle and its
    // graphic bundle is, since each iteration sends a new command.
    BenchJobContext context;
    for (auto _ : state) {
        auto* rectangle = new GRectangleGraphic(GRect(0, 0, 100, 100), new GGraphicBundle, 0);
        benchmark::DoNotOptimize(context.sendDrawingCommand(rectangle));
    }
}
BENCHMARK(BM_SendDrawingCommand);

void BM_NewPageStart(benchmark::State& state)
{
    BenchJobContext context;
    for (auto _ : state) {
        // The page start belongs to the caller, so the figure includes its destruction at the end
        // of each iteration as well as its making.
        const std::unique_ptr<GPageStart> page(context.newPageStart());
        benchmark::DoNotOptimize(page.get());
    }
}
BENCHMARK(BM_NewPageStart);

}  // namespace
