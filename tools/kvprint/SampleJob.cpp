/*
 * Takes documents through a job context, from the document start over each page's commands to the
 * document end. The sample and text jobs check their fonts first and then hand printPages a
 * callback that makes one page at a time, so a page exists only while it is being sent. The first
 * step that fails is kept and returned, and it stops further pages.
 */
#include "tools/kvprint/SampleJob.h"

#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GPageEnd.h"
#include "engine/device/GMedia.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/MHandle.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleDocument.h"
#include "tools/kvprint/TextDocument.h"
#include "tools/kvprint/TextPager.h"

#include <limits>

namespace kvprint {

namespace {

constexpr int16_t kLetterPaper = 1;
// Letter at 600 dpi less a sixth of an inch on every side.
constexpr int32_t kUsualWidth = 4900;
// Letter's 11 inches are 6600 pixels, less 100 at the top and at the bottom; the width is 5100
// less 200 likewise.
constexpr int32_t kUsualHeight = 6400;

}  // namespace

std::string failureMessage(const JobFailure& failure)
{
    // A font problem is recorded with status 0, so it has to be told before the status is looked
    // at.
    if (!failure.fontProblem.empty()) return failure.fontProblem;
    if (failure.status == GOcelune::kDamagedFontStatus)
        return std::string("the job failed at ") + failure.step +
            ": a font's data cannot be read from its file, which is damaged";
    return std::string("the job failed at ") + failure.step + " (status " + std::to_string(failure.status) + ")";
}

std::optional<JobFailure> printPages(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    int pages, const std::function<std::unique_ptr<PageCommands>(int)>& makePage)
{
    std::optional<JobFailure> failure;
    // Keeps the first failure only, so a document end that fails afterwards cannot hide the cause.
    // The answer is about this one step, not about the job so far.
    const auto check = [&](uint16_t status, const char* step) {
        if (status != 0 && !failure) failure = JobFailure {status, step, {}};
        return status == 0;
    };
    context.setDocumentPending(title, outputName);
    if (!check(context.sendPendingDocumentStart(), "the document start")) return failure;
    for (int n = 0; n < pages && !failure; ++n) {
        const std::unique_ptr<PageCommands> page = makePage(n);
        // Asked before the page start is made pending, so that the end of a text leaves no empty
        // page behind it.
        if (!page) break;
        context.setPageStartPending();
        // Each command goes as soon as it is sent, so the next one's
        // allocations reuse its memory.
        for (MHandle<GCommand>& command : page->takeCommands()) {
            // The break leaves only this loop; the recorded failure then skips the page start and
            // page end and stops the outer loop.
            if (!check(context.sendDrawingCommand(command.get()), "a drawing command")) break;
            command.release();
        }
        // A page without drawing still starts before it ends.
        if (!failure) (void)check(context.sendPendingPageStart(), "a page start");
        if (!failure) (void)check(context.processCommand(context.newPageEnd()), "a page end");
    }
    // Null for a job context of another class, which then gets no marker.
    const auto* own = dynamic_cast<const PrintJobContext*>(&context);
    if (!failure && own != nullptr && own->sendsFirstHalfMarker())
        (void)check(context.processCommand(new GManualDuplexFirstHalf(0)), "the first-half marker");
    (void)check(context.processCommand(context.newDocumentEnd()), "the document end");
    return failure;
}

std::optional<JobFailure> printSampleJob(GJobContext& context, const RWWString& outputName, int pages)
{
    // A job of one page skips this check. From two pages up, all twelve faces are tried, and the
    // first problem returns before anything is sent.
    if (pages > 1)
        for (const Family family : {Family::Sans, Family::Serif, Family::Mono})
            for (const bool bold : {false, true})
                for (const bool italic : {false, true})
                    if (std::string problem = SampleFonts::problemOf({family, bold, italic}); !problem.empty())
                        return JobFailure {0, "a font", std::move(problem)};
    SampleDocument document(&context);
    return printPages(context, outputName, u"Sample", pages, [&](int n) { return document.page(n); });
}

PageFrame letterFrame(GJobContext* context)
{
    PageFrame frame {0, 0, kUsualWidth, kUsualHeight};
    if (context != nullptr) {
        // The medium is this function's to delete. Its size is taken only when both sides are
        // above zero, so the frame never mixes a measured side with a usual one.
        const std::unique_ptr<GMedia> media(context->mediaForCode(kLetterPaper));
        if (media != nullptr && media->printableSize().x() > 0 && media->printableSize().y() > 0) {
            frame.width = media->printableSize().x();
            frame.height = media->printableSize().y();
        }
    }
    return frame;
}

namespace {

std::optional<JobFailure> printTextPages(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    int* pages, const std::function<TextPager(TextSetter&, const PageFrame&)>& makePager)
{
    // The default style is regular DejaVu Sans. When it has a problem, the function returns here
    // and leaves `*pages` as it was.
    if (std::string problem = SampleFonts::problemOf({}); !problem.empty())
        return JobFailure {0, "a font", std::move(problem)};
    SampleFonts fonts(&context);
    TextSetter setter(fonts);
    TextPager pager = makePager(setter, letterFrame(&context));
    // The page count is no real limit: the null page the pager answers at the end of the text ends
    // the document. The page number is ignored because the pager keeps its own place.
    const std::optional<JobFailure> failure =
        printPages(context, outputName, title, std::numeric_limits<int>::max(), [&](int) { return pager.nextPage(); });
    // Set after a failed job too, so it counts the pages made, which may include one that was not
    // fully sent.
    if (pages != nullptr) *pages = pager.pagesMade();
    return failure;
}

}  // namespace

std::optional<JobFailure> printTextJob(
    GJobContext& context, const RWWString& outputName, const std::u16string& title, std::string_view utf8, int* pages)
{
    return printTextPages(context, outputName, title, pages,
        [utf8](TextSetter& setter, const PageFrame& frame) { return TextPager(setter, utf8, frame); });
}

std::optional<JobFailure> printTextJob(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    const TextPager::ByteSource& source, int* pages)
{
    return printTextPages(context, outputName, title, pages,
        [&source](TextSetter& setter, const PageFrame& frame) { return TextPager(setter, source, frame); });
}

}  // namespace kvprint
