// Memory that runs out in the middle of a drawing call, through KVRNDR
// loaded once in the simulated graphics engine: each of the first engine
// allocations of a call fails in turn. The call leaves out what it could not
// make (TRUE) or fails with last error 14; the job stays whole whenever its
// page and document can end, and every engine block comes back.
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/PrinterInstall.h"
#include "tools/pxldump/PxlDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::AllocKind;
using kv::gdi::DrawCall;
using kv::gdi::EngineControl;

constexpr char16_t kMemoryPrinter[] = u"KV Quillmark Memory";
// Each call's first allocations fail in turn, one a job.
constexpr uint32_t kFailingSteps = 24;
// What the thread's last error holds before each call: a failed call must
// replace it.
constexpr ULONG kStaleError = 0x1234;
constexpr ULONG kOutOfMemoryError = 14;

std::vector<uint32_t> gradientOf(LONG width, LONG height)
{
    std::vector<uint32_t> pixels;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            pixels.push_back(uint32_t(x * 255 / (width - 1)) << 16 | uint32_t(y * 255 / (height - 1)) << 8 | 0x40);
    return pixels;
}

struct NamedCall {
    const char* name;
    DrawCall call;
};

// Six calls that between them reach every conversion the driver makes:
// paths with Bezier runs, complex clips, pattern and solid brushes, dashed
// wide pens with joins and caps, and transfers of indexed and direct sources
// with and without a source.
std::vector<NamedCall> drawingCalls()
{
    using Kind = DrawCall::Kind;
    std::vector<NamedCall> calls;

    DrawCall fill;
    fill.kind = Kind::eFill;
    fill.figures = {{{100, 100}, {200, 40}, {300, 160}, {400, 100}, {400, 300}}, {{500, 500}, {700, 500}, {700, 700}}};
    fill.bezier = true;
    fill.colour = 0x2060A0;
    fill.patternFormat = BMF_8BPP;
    fill.clip = {{0, 0, 600, 600}, {650, 0, 900, 900}};
    calls.push_back({"fill", fill});

    DrawCall stroke;
    stroke.kind = Kind::eStroke;
    stroke.figures = {{{100, 800}, {600, 800}, {600, 1200}, {900, 1000}}};
    stroke.closed = false;
    stroke.width = 8;
    stroke.style = {30, 10, 5, 10};
    stroke.lineFlags = LA_STARTGAP;
    stroke.join = JOIN_ROUND;
    stroke.cap = ENDCAP_SQUARE;
    stroke.colour = 0x3366CC;
    stroke.clip = {{50, 750, 950, 1250}};
    calls.push_back({"stroke", stroke});

    DrawCall image;
    image.kind = Kind::eBitBlt;
    image.rect = {100, 1300, 164, 1348};
    image.sourceSize = {64, 48};
    image.sourceFormat = BMF_8BPP;
    image.sourcePixels = gradientOf(64, 48);
    image.clip = {{100, 1300, 130, 1348}, {140, 1300, 164, 1348}};
    calls.push_back({"image", image});

    DrawCall stretch;
    stretch.kind = Kind::eStretchBlt;
    stretch.rect = {1000, 500, 600, 200};
    stretch.sourceSize = {8, 8};
    stretch.sourcePixels = gradientOf(8, 8);
    stretch.sourceRect = {0, 0, 8, 8};
    calls.push_back({"stretch", stretch});

    DrawCall copy;
    copy.kind = Kind::eCopyBits;
    copy.rect = {1000, 1300, 1040, 1320};
    copy.sourceSize = {40, 20};
    copy.sourceFormat = BMF_4BPP;
    copy.sourcePixels = gradientOf(40, 20);
    calls.push_back({"copybits", copy});

    DrawCall rect;
    rect.kind = Kind::eBitBlt;
    rect.rect = {1000, 1500, 1400, 1700};
    rect.colour = 0xFF8000;
    rect.rop4 = 0xF0F0;
    rect.clip = {{1000, 1500, 1200, 1700}};
    calls.push_back({"rect", rect});
    return calls;
}

class DrawingMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("KV_HOST_DRIVER_DIR", KV_RENDER_DRIVER_DIR, 1);
        EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
    }
    void TearDown() override
    {
        ::unsetenv("KV_HOST_DRIVER_DIR");
        EngineControl::reset();
    }

    // The job's listing, when its bytes pass the stream check; why not
    // otherwise.
    static testing::AssertionResult decodesWhole(DWORD jobId, std::string& listing)
    {
        for (const auto& job : kv::platform::SpoolerControl::jobs(kMemoryPrinter)) {
            if (job.id != jobId) continue;
            pxldump::DecodeError error;
            pxldump::DecodeOptions options;
            options.check = true;
            if (pxldump::decode(job.bytes.data(), job.bytes.size(), options, listing, error))
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << error.offset << ": " << error.message << "\n" << listing;
        }
        return testing::AssertionFailure() << "no job " << jobId;
    }
};

TEST_F(DrawingMemoryTest, EachFailedAllocationLeavesOutAMemberOrFailsTheCallAndNothingLeaks)
{
    // One job of one drawing call, its allocation `failing` failing (0:
    // none), on a device that stays enabled from job to job while it can
    // (a device whose job could not end is disabled and the next job has a
    // new one): what the call answered and whether the page and document
    // ended. A path entry the driver fails is drawn again by the engine
    // another way, so the driver's own answer is read from the trace.
    struct Job {
        bool drawn = false;
        bool refused = false;  // the driver's entry answered FALSE
        ULONG lastError = 0;
        bool failedInCall = false;  // the failing allocation came during the call
        bool ended = false;
        DWORD id = 0;
    };
    std::unique_ptr<kv::gdi::DeviceContext> device;
    std::vector<std::string> trace;
    const auto print = [&device, &trace](kv::gdi::DriverLibrary& driver, const DrawCall& call, uint32_t failing) {
        Job job;
        if (!device) {
            device = std::make_unique<kv::gdi::DeviceContext>(driver, kMemoryPrinter, &trace);
            if (!device->enable({})) {
                ADD_FAILURE() << "the device was not enabled: " << device->error();
                device.reset();
                return job;
            }
        }
        if (!device->startDoc(u"Memory") || !device->startPage()) {
            ADD_FAILURE() << "the job did not start: " << device->error();
            device.reset();
            return job;
        }
        job.id = device->jobId();
        const uint32_t before = EngineControl::allocations(AllocKind::eMemory);
        EngineControl::failAllocation(AllocKind::eMemory, failing);
        EngSetLastError(kStaleError);
        const size_t traced = trace.size();
        job.drawn = device->draw(call);
        job.lastError = EngGetLastError();
        const auto entry = std::find_if(trace.begin() + ptrdiff_t(traced), trace.end(),
            [](const std::string& line) { return !line.starts_with("file: "); });
        job.refused = entry != trace.end() && entry->ends_with(" -> 0");
        job.failedInCall = failing != 0 && EngineControl::allocations(AllocKind::eMemory) - before >= failing;
        EngineControl::failAllocation(AllocKind::eMemory, 0);
        job.ended = device->sendPage() && device->endDoc();
        if (!job.ended) device.reset();
        return job;
    };

    const int64_t unloaded = EngineControl::liveMemoryBlocks();
    for (const NamedCall& named : drawingCalls()) {
        SCOPED_TRACE(named.name);
        // A state root of the call's own keeps its spool small.
        const TempStateRoot root;
        const auto problem = kv::gdi::installPrinter(kMemoryPrinter, "quillmark-q30-q80", KV_RENDER_MODELS_DIR);
        ASSERT_FALSE(problem) << *problem;
        // The driver is loaded once for the call's jobs and unloaded after
        // them: what it made in between, kept or not, then comes back.
        std::string error;
        auto driver = kv::gdi::DriverLibrary::load("KVRNDR", error);
        ASSERT_NE(driver, nullptr) << error;
        const Job clean = print(*driver, named.call, 0);
        ASSERT_TRUE(clean.drawn && clean.ended);
        std::string listing;
        ASSERT_TRUE(decodesWhole(clean.id, listing));

        int failedCalls = 0;
        for (uint32_t failing = 1; failing <= kFailingSteps; ++failing) {
            SCOPED_TRACE(failing);
            const Job job = print(*driver, named.call, failing);
            if (!job.failedInCall) break;
            if (!job.drawn || job.refused) {
                ++failedCalls;
                EXPECT_EQ(job.lastError, kOutOfMemoryError);
            }
            if (job.ended) {
                listing.clear();
                EXPECT_TRUE(decodesWhole(job.id, listing));
            }
        }
        EXPECT_GT(failedCalls, 0) << "no allocation of the call threw";
        device.reset();
        driver.reset();
        EXPECT_EQ(EngineControl::liveMemoryBlocks(), unloaded);
    }
}

}  // namespace
}  // namespace kv::test
