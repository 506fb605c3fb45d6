/*
 * Drives a reversing page filter through a chain that ends in a recording device and checks what
 * comes out, what lies on disk meanwhile and what the filter reports of itself. A document start
 * carries the settings and the job context; pages then follow as a start, a rectangle and an end,
 * until a document end, a marker or an abort closes the run. The key of each rectangle is its
 * page's mark, so the order of the marks is the order of the printed pages. The lists of spooled
 * files cover the job folders of the whole temporary directory, so an exact match needs a
 * directory without leftovers.
 */
#include "engine/attributes/SettingReader.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GCommandCompositeOnDisk.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNullCommand.h"
#include "engine/driver/GReverseFilter.h"
#include "platform/files/JobFolder.h"
#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/SpoolFilterTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

namespace {

using kv::test::SpoolChain;
using kv::test::spooledFiles;
namespace fs = std::filesystem;

// The value 1 asks for the reversal; a value of 2, tried further down, lets the document pass as
// it came.
const std::vector<std::pair<int32_t, int16_t>> kReverse = {{eAttr_ReversePageOrder, 1}};

// The brackets look the same in whatever order the pages come, so this list only proves that
// starts and ends stay paired. The order itself is checked through the marks.
const std::vector<RWClassID> kThreePages = {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd,
    ClassID::GPageStart, ClassID::GPageEnd, ClassID::GPageStart, ClassID::GPageEnd, ClassID::GDocumentEnd};

class ReverseFilterTest : public ::testing::Test {
protected:
    // A member of the fixture, so it is built before the test body runs and outlives the chains,
    // which are locals of that body.
    kv::test::TempStateRoot m_root;
};

TEST_F(ReverseFilterTest, SendsThePagesLastFirstAtTheDocumentEnd)
{
    SpoolChain chain(new GReverseFilter(0), 5);
    EXPECT_EQ(chain.filter->capabilities(), 0);
    chain.start(kReverse);
    // The value 4 is reported only while the filter holds a document back: it is 0 before the
    // start and 0 again after the document end.
    EXPECT_EQ(chain.filter->capabilities(), 4);
    for (int32_t mark = 1; mark <= 3; ++mark)
        chain.page(mark);
    // Not even the document start has reached the recorder. The filter holds the whole document
    // until it knows the last page.
    EXPECT_TRUE(chain.recorder->seen.empty());
    // Handle 5: pages 1, 2 and 3 are spooled as 4, 7 and 6. The first page
    // writes the job's fonts; the others, whose fonts did not change, name
    // its font file.
    EXPECT_EQ(spooledFiles(), (std::vector<std::string> {"4.rft", "4.rpg", "6.rpg", "7.rpg"}));
    // The job's folder lies directly in the temporary directory. Mode 0700 lets only its owner
    // enter, and mode 0600 lets only the owner read or write a page file.
    EXPECT_EQ(fs::path(chain.context.spoolFolder()).parent_path(), kv::platform::HostConfig::tempDirectory());
    EXPECT_EQ(kv::test::fileMode(chain.context.spoolFolder()), 0700u);
    EXPECT_EQ(kv::test::fileMode(fs::path(chain.context.spoolFolder()) / "4.rpg"), 0600u);

    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {3, 2, 1}));
    EXPECT_EQ(chain.brackets(), kThreePages);
    EXPECT_EQ(chain.filter->capabilities(), 0);
    // The folder belongs to the job context and not to the filter, so the directory can be
    // expected empty only after the context has dropped it.
    chain.context.dropSpoolFolder();
    EXPECT_TRUE(kv::test::temporaryDirectoryEmpty());
}

// Reversing a two-sided document page by page would put page 3 in front of
// page 2 on one sheet; it goes sheet by sheet, the odd last page with a blank
// back that takes its page state.
TEST_F(ReverseFilterTest, ATwoSidedDocumentIsReversedSheetBySheet)
{
    // Three pages make the sheets (1, 2) and (3, blank). Sent last sheet first they give the marks
    // 3, 1, 2, but four page starts, because the blank back is a page without a mark. Four pages
    // need no blank, and a single page gets one, hence two starts.
    const struct {
        int pages;
        std::vector<int32_t> marks;
        size_t pageStarts;
    } cases[] = {
        {3, {3, 1, 2}, 4},
        {4, {3, 4, 1, 2}, 4},
        {1, {1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        SpoolChain chain(new GReverseFilter(0), 1);
        chain.start({{eAttr_ReversePageOrder, 1}, {eAttr_Duplex, 1}});
        for (int32_t mark = 1; mark <= c.pages; ++mark) {
            // A new state for each page, with an orientation that the blank back can only have
            // from the page it belongs to.
            auto* state = new GState(eAttr_PageState);
            state->insert(new GValueAttribute(90, eAttr_Orientation));
            chain.page(mark, state);
        }
        chain.send(new GDocumentEnd(0));
        EXPECT_EQ(chain.marks(), c.marks);
        // The blank back has no rectangle, so it shows up here and not in the marks: three pages
        // must give four orientations, each of them 90.
        std::vector<std::optional<int16_t>> orientations;
        for (const auto& command : chain.recorder->seen)
            if (command->isA() == ClassID::GPageStart)
                orientations.push_back(AttributeNumber(command->state()->findByKey(eAttr_Orientation)));
        EXPECT_EQ(orientations, std::vector<std::optional<int16_t>>(c.pageStarts, 90));
    }
}

TEST_F(ReverseFilterTest, ADocumentThatDoesNotAskPassesUnchanged)
{
    // Each case takes away one condition for the reversal: the setting, its value 1, or the job
    // context. The pages must then keep their order and leave no file behind.
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> values;
        bool context;
    } cases[] = {
        {"no setting", {}, true},
        {"another value", {{eAttr_ReversePageOrder, 2}}, true},
        // Without a job context there is nowhere to spool.
        {"no job context", kReverse, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GReverseFilter(0), 5);
        chain.start(c.values, c.context);
        chain.page(1);
        chain.page(2);
        chain.send(new GDocumentEnd(0));
        EXPECT_EQ(chain.marks(), (std::vector<int32_t> {1, 2}));
        EXPECT_FALSE(chain.filter->isEnabled());
        EXPECT_TRUE(spooledFiles().empty());
    }
}

TEST_F(ReverseFilterTest, AMarkerClosesTheFirstPartAndTheRestFollowsReversed)
{
    SpoolChain chain(new GReverseFilter(0), 1);
    chain.start(kReverse);
    chain.page(1);
    chain.page(2);
    // The marker acts as an end for the pages captured so far: they are replayed reversed at once,
    // and the marker itself follows them.
    chain.send(new GManualDuplexFirstHalf(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {2, 1}));
    EXPECT_EQ(chain.recorder->classes().back(), ClassID::GManualDuplexFirstHalf);
    // Still 4, so the filter goes on capturing after the marker instead of letting the remaining
    // pages through.
    EXPECT_EQ(chain.filter->capabilities(), 4);
    chain.page(3);
    chain.page(4);
    chain.send(new GDocumentEnd(0));
    // The recorder keeps what it saw before, so 2, 1 still lead. The second part is reversed on
    // its own as 4, 3; reversing across the marker would have put 4 first.
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {2, 1, 4, 3}));
    EXPECT_EQ(chain.recorder->classes().back(), ClassID::GDocumentEnd);
}

TEST_F(ReverseFilterTest, ADocumentWithoutPagesIsItsStartAndEnd)
{
    SpoolChain chain(new GReverseFilter(0), 1);
    chain.start(kReverse);
    // The start was held back when it came, so the document end has to release it even though
    // there is no page to replay.
    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.brackets(), (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GDocumentEnd}));
}

// Commands that are not drawing stay with their page, or go ahead of the next
// page or the document end; none is lost.
TEST_F(ReverseFilterTest, OtherCommandsKeepTheirPlaceAroundThePages)
{
    SpoolChain chain(new GReverseFilter(0), 1);
    chain.start(kReverse);
    chain.send(new GNullCommand(71));
    chain.page(1);
    chain.send(new GNullCommand(72));
    chain.send(new GNullCommand(73));
    chain.page(2);
    chain.send(new GNullCommand(74));
    chain.send(new GDocumentEnd(0));
    std::vector<int32_t> order;
    // Rectangles are picked by class because their keys are 1 and 2; the test's own null commands
    // are picked by keys above 70, which leaves out other commands that pages may carry.
    for (const auto& command : chain.recorder->seen)
        if (command->isA() == ClassID::GRectangleGraphic || command->key() > 70) order.push_back(command->key());
    // 71 came ahead of page 1 and moves with it; 72 and 73 came between the pages and travel ahead
    // of page 2, in their own order. 74 has no page after it, so it stays last, ahead of the
    // document end.
    EXPECT_EQ(order, (std::vector<int32_t> {72, 73, 2, 71, 1, 74}));
}

// A list holding a whole document from a spooling filter upstream is taken
// apart by its page lists, which are not spooled again.
TEST_F(ReverseFilterTest, AWholeDocumentListIsRegroupedNotCapturedAgain)
{
    SpoolChain chain(new GReverseFilter(0), 1);
    auto* state = new GState(eAttr_DocumentState);
    state->insert(new GValueAttribute(1, eAttr_ReversePageOrder));
    const MHandle<GCommand> start(new GDocumentStart(u"Doc", u"out", &chain.context, state, 0));
    auto* document = new GCommandComposite(0);
    document->insert(start.get());
    // The upstream file is put in the test's root and not in a job folder, so the check for
    // spooled files at the end sees only what this filter might write.
    const std::string onDisk = (m_root.path() / "upstream.pg").string();
    auto* first = new GCommandCompositeOnDisk(RWCString(onDisk.c_str()), 1, 0, true);
    first->storeHandle(MHandle<MPersistentObject>(new GPageStart(new GState(eAttr_PageState), 0)));
    first->storeHandle(MHandle<MPersistentObject>(new GRectangleGraphic(GRect {0, 0, 1, 1}, nullptr, 1)));
    first->storeHandle(MHandle<MPersistentObject>(new GPageEnd(0)));
    first->close();
    document->insert(first);
    // The second page comes in two lists.
    auto* opening = new GCommandComposite(0);
    // The page start is in this list and the page end in the next one, so a list cannot be taken
    // for a page. The filter has to join them by their brackets.
    opening->insert(new GPageStart(new GState(eAttr_PageState), 0));
    opening->insert(new GRectangleGraphic(GRect {0, 0, 1, 1}, nullptr, 2));
    document->insert(opening);
    auto* closing = new GCommandComposite(0);
    closing->insert(new GRectangleGraphic(GRect {0, 0, 1, 1}, nullptr, 3));
    closing->insert(new GPageEnd(0));
    document->insert(closing);
    document->insert(new GDocumentEnd(0));

    chain.send(document);
    // Rectangles 2 and 3 keep their order because they share a page, and that page goes ahead of
    // page 1. Taking each list for a page of its own would give 3, 2, 1.
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {2, 3, 1}));
    EXPECT_EQ(chain.brackets(),
        (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd, ClassID::GPageStart,
            ClassID::GPageEnd, ClassID::GDocumentEnd}));
    EXPECT_TRUE(spooledFiles().empty());
}

TEST_F(ReverseFilterTest, AnAbortMidPageDropsTheSpoolAndPassesOn)
{
    SpoolChain chain(new GReverseFilter(0), 1);
    chain.start(kReverse);
    chain.page(1);
    chain.send(new GPageStart(new GState(eAttr_PageState), 0));
    chain.send(new GRectangleGraphic(GRect {0, 0, 10, 10}, nullptr, 2));
    // The open page has its journal beside it; its fonts are saved at its end.
    EXPECT_EQ(spooledFiles().size(), 4u);
    chain.send(new GJobAbort(0));
    // The abort arrives alone: neither the document start held back nor the finished page 1 is
    // sent after the job has been given up.
    EXPECT_EQ(chain.brackets(), (std::vector<RWClassID> {ClassID::GJobAbort}));
    EXPECT_EQ(chain.filter->capabilities(), 0);
    EXPECT_FALSE(chain.filter->isEnabled());
    // The fonts of the finished page are the font database's to remove.
    chain.context.clearFontDatabase();
    EXPECT_TRUE(spooledFiles().empty());
}

TEST_F(ReverseFilterTest, APageThatCannotBeSpooledEndsTheJob)
{
    {
        SCOPED_TRACE("a page file in the way");
        SpoolChain chain(new GReverseFilter(0), 1);
        chain.start(kReverse);
        // A page file is named by the handle XOR the page number, so handle 1 stores page 1 as 1 ^
        // 1 = 0. The file planted under that name must make the page start fail and must keep its
        // contents, which is checked below.
        kv::test::writeFileBytes(fs::path(chain.context.spoolFolder()) / "0.rpg", "someone else's");
        const MHandle<GCommand> answer = chain.send(new GPageStart(new GState(eAttr_PageState), 0));
        // A fatal check, because the cast on the next line is valid only for an error command.
        ASSERT_EQ(answer->isA(), ClassID::GErrorCommand);
        EXPECT_EQ(static_cast<GErrorCommand&>(*answer).errorCode(), 2);
        EXPECT_EQ(kv::test::fileBytes(fs::path(chain.context.spoolFolder()) / "0.rpg"), "someone else's");
        EXPECT_FALSE(chain.filter->isEnabled());
    }
    {
        SCOPED_TRACE("fonts that cannot be saved");
        SpoolChain chain(new GReverseFilter(0), 1);
        chain.start(kReverse);
        chain.send(new GPageStart(new GState(eAttr_PageState), 0));
        const fs::path fonts = fs::path(chain.context.spoolFolder()) / "0.rft";
        // A directory of the same name cannot be written as a file, so saving the fonts at the
        // page end fails. Removing first works whether or not the file exists by then.
        fs::remove(fonts);
        fs::create_directory(fonts);
        const MHandle<GCommand> answer = chain.send(new GPageEnd(0));
        ASSERT_EQ(answer->isA(), ClassID::GErrorCommand);
        EXPECT_EQ(static_cast<GErrorCommand&>(*answer).errorCode(), 2);
        chain.send(new GJobAbort(0));
        // The directory was planted by the test and would be listed among the spooled files, so it
        // has to go before they are counted.
        fs::remove(fonts);
        chain.context.clearFontDatabase();
        EXPECT_TRUE(spooledFiles().empty());
    }
}

// A page file damaged between capture and replay ends the job with error 2.
// A record that cannot be read back while the rest of the file can becomes
// an error command made on the spot, which only the walk holds: the answer
// must outlive the walk (the sanitizer build checks it).
TEST_F(ReverseFilterTest, ADamagedPageFileEndsTheJobWithAnError)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"emptied", [](const fs::path& file) { kv::test::writeFileBytes(file, ""); }},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"a record of an unknown class",
            [](const fs::path& file) { EXPECT_TRUE(kv::test::damageRecordClass(file, ClassID::GRectangleGraphic)); }},
        {"bytes flipped",
            [](const fs::path& file) {
                // Inverts the second quarter of the file: of 400 bytes, those from 100 to 199. The
                // length stays the same, so the size alone does not give the damage away.
                std::string bytes = kv::test::fileBytes(file);
                for (size_t i = bytes.size() / 4; i < bytes.size() / 2; ++i)
                    bytes[i] = static_cast<char>(~bytes[i]);
                kv::test::writeFileBytes(file, bytes);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GReverseFilter(0), 1);
        chain.start(kReverse);
        chain.page(1);
        chain.page(2);
        // With handle 1 this is the file of page 1, the last one in the reversed order. Damage is
        // done after both pages are captured, so it is met only in the replay that the document
        // end starts.
        c.damage(fs::path(chain.context.spoolFolder()) / "0.rpg");
        const MHandle<GCommand> answer = chain.send(new GDocumentEnd(0));
        ASSERT_TRUE(answer);
        // The error may be the answer itself or sit inside a list that was returned. If neither
        // holds, the handle is null and the check below prints the class that came instead.
        const MHandle<GCommand> error(answer->isA() == ClassID::GErrorCommand
                ? answer.get()
                : dynamic_cast<GCommand*>(answer->findByClassID(ClassID::GErrorCommand)));
        ASSERT_TRUE(error) << answer->isA();
        EXPECT_EQ(static_cast<GErrorCommand&>(*error).errorCode(), 2);
        chain.send(new GJobAbort(0));
    }
}

// Each job spools into its own folder: the same spool numbers never meet, and
// a job that stops inside a page holds up nobody.
TEST_F(ReverseFilterTest, JobsOnTwoThreadsKeepTheirOwnPages)
{
    // This job stays inside an open page until both others are finished, so anything it kept
    // locked for the length of a page would hold them up.
    SpoolChain stuck(new GReverseFilter(0), 3);
    stuck.start(kReverse);
    stuck.send(new GPageStart(new GState(eAttr_PageState), 0));

    // Each thread builds its own chain, filter and context. The marks start from a different base
    // per job, so a page that strayed from the other job would show by its number.
    const auto job = [](uint32_t handle, int32_t base) {
        SpoolChain chain(new GReverseFilter(0), handle);
        chain.start(kReverse);
        for (int32_t mark = base + 1; mark <= base + 8; ++mark)
            chain.page(mark);
        chain.send(new GDocumentEnd(0));
        return chain.marks();
    };
    // Handle 1 names page 2 as handle 2 names page 1.
    auto first = std::async(std::launch::async, job, 1, 100);
    auto second = std::async(std::launch::async, job, 2, 200);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(first.get(), (std::vector<int32_t> {108, 107, 106, 105, 104, 103, 102, 101}));
    EXPECT_EQ(second.get(), (std::vector<int32_t> {208, 207, 206, 205, 204, 203, 202, 201}));
    stuck.send(new GJobAbort(0));
}

TEST_F(ReverseFilterTest, StoredFormIsThePeripheralPartAndAVersion)
{
    kv::test::FileForm form;
    const GReverseFilter filter(3);
    const std::string bytes = form.save(&filter);
    const auto restored = form.restore<GReverseFilter>(bytes);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEquivalent(&filter));
    EXPECT_EQ(form.save(restored.get()), bytes);
    // The version is the last word written, so it is read from the end, whatever the length of the
    // part before it.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), kv::test::u32(1));
}

}  // namespace
