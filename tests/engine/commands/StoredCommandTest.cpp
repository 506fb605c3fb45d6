// The stored forms of the job and page bracket commands, the raster blocks
// and the scan-line band, byte for byte, and their round trips.
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCellStart.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPreScaledRasterGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/graphics/GState.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/commands/StoredCommandBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kv::test;

// Only the address of this byte matters: it gives a distinct non-null pointer to stand for a job
// context. Nothing may dereference kContext, since no GJobContext lives there.
char gContextStorage;
GJobContext* const kContext = reinterpret_cast<GJobContext*>(&gContextStorage);
// Must not be 0, because the hook below answers 0 for a context it doesn't know.
constexpr uint32_t kContextHandle = 0x2A;

// The driver server's answers for one registered job context.
class RegisteredContext {
public:
    // The hooks are process-wide, so a RegisteredContext has to be alive whenever a command with
    // kContext is saved, or its bytes read back with the context expected.
    RegisteredContext()
    {
        GDriverServerHooks& hooks = GDriverServerHooks::current();
        hooks.contextHandle = [](const GJobContext* c) { return c == kContext ? kContextHandle : 0u; };
        hooks.lookupContext = [](uint32_t h) { return h == kContextHandle ? kContext : nullptr; };
    }
    // Resets the hooks to an empty set instead of restoring earlier ones, so two of these objects
    // must not overlap in time.
    ~RegisteredContext() { GDriverServerHooks::current() = {}; }
};

// Serial numbers fixed for the golden bytes: the command 7, its state 8.
template <class T>
T* numbered(T* command)
{
    // Serial numbers are part of the stored root part and otherwise come from a running counter,
    // so without fixed ones the expected bytes would depend on which objects were made before.
    command->setSerialNumber(7);
    // Commands such as the job abort have no state; their expected bytes hold a nil reference
    // there.
    if (command->state() != nullptr) command->state()->setSerialNumber(8);
    return command;
}

struct Case {
    const char* name;
    // Makes a fresh command on each call; the caller takes it over, as the tests do with an
    // MHandle.
    std::function<GCommand*()> make;
    uint16_t classID;
    std::string body;  // after the class ID
    // Handed on to checkStoredForm. False in the two cases where an error wraps another command:
    // reading back makes a new wrapped object, not the original one.
    bool equivalentAfterRestore = true;
};

// The serial number 8 matches the one that numbered() gives a command's state.
std::string docState() { return emptyState(246, 8); }

// A raster block of either kind over empty bitmap handles numbered 8 and 9.
template <class Raster>
Raster* numberedBlock(const GRect& src, const GRect& dst, const int32_t& key)
{
    // Both bitmaps get their numbers before the block is built from them, because the expected
    // bytes carry 8 and 9 inside the stored handles: 8 ahead of the two rectangles, 9 after them.
    GBitmap bitmap, second;
    bitmap.setSerialNumber(8);
    second.setSerialNumber(9);
    // The null state leaves number 8 free for the first bitmap.
    return numbered(new Raster(bitmap, src, dst, second, nullptr, key));
}

// The scan-line example: first row 10, spans 5-20, 3-15 and 8-30.
GPoint gScanLinePoints[] = {GPoint(0, 10), GPoint(5, 20), GPoint(3, 15), GPoint(8, 30)};

// The command and graphic parts without a state.
std::string graphicPart(int32_t key) { return rootPart(key, 7) + u32(1) + kNil + u32(1); }

// Each body is put together from the base part outwards: root, command, then the parts of the
// derived classes, each with its own version. A field added to a class changes the body of its
// cases here.
std::vector<Case> cases()
{
    return {
        {"document start without a job context",
            [] { return numbered(new GDocumentStart(u"Doc", u"LPT1:", nullptr, 0)); }, 705,
            rootPart(0, 7) + u32(1) + docState() + u32(1) + wide(u"Doc") + wide(u"LPT1:") + u32(1) + u32(0)},
        {"document start with a job context",
            [] { return numbered(new GDocumentStart(u"\u00C9t\u00E9", u"", kContext, 0)); }, 705,
            rootPart(0, 7) + u32(1) + docState() + u32(1) + wide(u"\u00C9t\u00E9") + wide(u"") + u32(1) + u32(1) +
                u32(kContextHandle)},
        {"document end", [] { return numbered(new GDocumentEnd(0)); }, 706,
            rootPart(0, 7) + u32(1) + docState() + u32(1) + wide(u"") + wide(u"") + u32(1)},
        {"manual-duplex first half", [] { return numbered(new GManualDuplexFirstHalf(u"A", u"B", 0)); }, 718,
            rootPart(0, 7) + u32(1) + docState() + u32(1) + wide(u"A") + wide(u"B") + u32(1)},
        {"page start", [] { return numbered(new GPageStart(0)); }, 709,
            rootPart(0, 7) + u32(1) + emptyState(256, 8) + u32(1) + u32(1)},
        {"cell start", [] { return numbered(new GCellStart(0)); }, 719,
            rootPart(0, 7) + u32(1) + emptyState(256, 8) + u32(1) + u32(1)},
        {"page end with the page copies",
            [] {
                // The state becomes number 8 through numbered(), so its one attribute takes 9. In
                // the expected bytes the attribute, value 3, is nested inside the state object.
                auto* state = new GState;
                auto* copies = new GValueAttribute(3, 257);
                copies->setSerialNumber(9);
                state->insert(copies);
                return numbered(new GPageEnd(state, 0));
            },
            710,
            rootPart(0, 7) + u32(1) +
                object(758,
                    attributePart(256, 8, 1) + u32(1) + u32(1) +
                        object(763, attributePart(257, 9, 1) + u32(1) + u16(3)) + u32(1)) +
                u32(1) + u32(1)},
        {"job abort with a key", [] { return numbered(new GJobAbort(-2)); }, 713,
            rootPart(-2, 7) + u32(1) + kNil + u32(1)},
        {"no command", [] { return numbered(new GNoCommand(0)); }, 715, rootPart(0, 7) + u32(1) + kNil + u32(1)},
        {"null command carrying an attribute",
            [] {
                // The attribute itself is this command's state, with no GState around it, so it is
                // numbered 8 and stored directly where other commands have their state object.
                auto* value = new GValueAttribute(5, 291);
                value->setSerialNumber(8);
                return numbered(new GNullCommand(value, 0));
            },
            712, rootPart(0, 7) + u32(1) + object(763, attributePart(291, 8, 1) + u32(1) + u16(5)) + u32(1)},
        {"error without a command", [] { return numbered(new GErrorCommand(0)); }, 714,
            rootPart(0, 7) + u32(1) + kNil + u32(1) + u16(0) + u32(0)},
        {"error 601 wrapping a document start",
            [] {
                // numbered() reaches only the outer error and its state, so the wrapped start and
                // its state need numbers of their own, 9 and 10.
                auto* start = new GDocumentStart(u"Job", u"", nullptr, 0);
                start->setSerialNumber(9);
                start->state()->setSerialNumber(10);
                return numbered(new GErrorCommand(601, start, 0));
            },
            714,
            rootPart(0, 7) + u32(1) + kNil + u32(1) + u16(601) + u32(1) +
                object(705,
                    rootPart(0, 9) + u32(1) + emptyState(246, 10) + u32(1) + wide(u"Job") + wide(u"") + u32(1) +
                        u32(0)),
            false},
        {"raster block", [] { return numberedBlock<GRasterGraphic>(GRect(1, 2, 3, 4), GRect(-5, 100, 25, -1), 0); },
            604,
            graphicPart(0) + u32(1) + emptyBitmap(8) + storedRects({GRect(1, 2, 3, 4), GRect(-5, 100, 25, -1)}) +
                emptyBitmap(9)},
        {"pre-scaled raster block with a key",
            [] { return numberedBlock<GPreScaledRasterGraphic>(GRect(0, 0, 640, 480), GRect(0, 0, 2, 2), 3); }, 609,
            graphicPart(3) + u32(1) + emptyBitmap(8) + storedRects({GRect(0, 0, 640, 480), GRect(0, 0, 2, 2)}) +
                emptyBitmap(9)},
        {"scan-line band start", [] { return numbered(new GStartScanLine(nullptr, 0)); }, 702, graphicPart(0) + u32(1)},
        {"scan-line band end", [] { return numbered(new GEndScanLine(nullptr, -4)); }, 703, graphicPart(-4) + u32(1)},
        {"scan lines, box worked out",
            [] {
                // The box is asked for before saving because the expected bytes hold it. Three
                // spans from row 10 fill rows 10 to 12, so the bottom is 13; the smallest left end
                // is 3 and the largest right end 30, giving (3, 10, 30, 13).
                auto* lines = numbered(new GScanLineGraphic(GPointList(gScanLinePoints, 4), nullptr, 0));
                (void)lines->boundingBox();
                return lines;
            },
            661,
            graphicPart(0) + u32(1) + u32(2) + u32(4) + bin({0, 0, 10, 0, 5, 0, 20, 0, 3, 0, 15, 0, 8, 0, 30, 0}) +
                u32(1) + storedRects({GRect(3, 10, 30, 13)}) + std::string(12, '\0') + u32(1)},
        {"error sharing its state with the wrapped page start",
            [] {
                // Both commands end up holding one state. It is written in full under the error,
                // and the page then refers back to it: the error is object 1 of the file and the
                // state object 2, hence reference(2).
                auto* page = new GPageStart(0);
                page->setSerialNumber(9);
                // 0xFFFF is the largest code the 16-bit field can hold.
                auto* error = new GErrorCommand(0xFFFF, page, 0);
                error->assignState(page->stateHandle());
                return numbered(error);
            },
            714,
            rootPart(0, 7) + u32(1) + emptyState(256, 8) + u32(1) + u16(0xFFFF) + u32(1) +
                object(709, rootPart(0, 9) + u32(1) + reference(2) + u32(1) + u32(1)),
            false},
    };
}

TEST(StoredCommandTest, EveryClassIsStoredByteForByteAndReadBack)
{
    // Needed by the document start with a job context: without the hooks its handle could be
    // neither written nor looked up.
    RegisteredContext registered;
    FileForm file;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The handle keeps the command alive for this round and releases it at the end.
        const MHandle<GCommand> original(c.make());
        (void)checkStoredForm(file, *original, c.classID, c.body, c.equivalentAfterRestore);
    }
}

TEST(StoredCommandTest, EveryTruncationFailsCleanly)
{
    RegisteredContext registered;
    FileForm file;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> original(c.make());
        const std::string bytes = file.save(original.get());
        // The whole bytes must restore first. Otherwise the loop below would pass even for bytes
        // that can't be read at any length.
        ASSERT_NE(std::unique_ptr<RWCollectable>(recursiveRestoreFromFileBytes(bytes, nullptr)), nullptr);
        // Covers each proper prefix, from no bytes at all to one byte short, so the last byte has
        // to matter too.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(
                std::unique_ptr<RWCollectable>(recursiveRestoreFromFileBytes(bytes.substr(0, n), nullptr)), nullptr)
                << n;
    }
}

TEST(StoredCommandTest, ReadBackErrorWrapsAnEqualNewDocumentStart)
{
    FileForm file;
    const MHandle<GDocumentStart> start(new GDocumentStart(u"Job", u"FILE:", nullptr, 0));
    // An attribute in the state makes the equivalence check below cover more than an empty state.
    start->state()->insert(new GValueAttribute(2, 247));
    const MHandle<GErrorCommand> error(new GErrorCommand(601, start.get(), 0));
    const auto restored = file.restore<GErrorCommand>(file.save(error.get()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->errorCode(), 601);
    ASSERT_NE(restored->command(), nullptr);
    // The restored error must hold an object of its own, equal to the one saved but not the same.
    EXPECT_NE(restored->command(), start.get());
    EXPECT_TRUE(restored->command()->isEquivalent(start.get()));
    // One reference means that the restored error is the sole holder, so the wrapped command goes
    // when the error does.
    EXPECT_EQ(restored->command()->references(), 1u);
}

TEST(StoredCommandTest, ADocumentStartWhoseContextIsGoneReadsBackWithout)
{
    // The same bytes are read twice: inside the block with the context registered, then after the
    // block has cleared the hooks. Only the lookup differs between the two.
    FileForm file;
    std::string bytes;
    {
        RegisteredContext registered;
        const MHandle<GDocumentStart> start(new GDocumentStart(u"d", u"o", kContext, 0));
        bytes = file.save(start.get());
        const auto same = file.restore<GDocumentStart>(bytes);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(same->jobContext(), kContext);
    }
    const auto restored = file.restore<GDocumentStart>(bytes);
    ASSERT_NE(restored, nullptr);
    // The bytes still hold the handle 0x2A, but nothing answers for it now. The restore succeeds
    // with a null context, and the document name after it shows that the other fields were read.
    EXPECT_EQ(restored->jobContext(), nullptr);
    EXPECT_EQ(restored->documentName().str(), u"d");
    EXPECT_EQ(restored->outputChannel(), nullptr);
}

TEST(StoredCommandTest, StoredWithoutStateReadsBackWithout)
{
    FileForm file;
    const MHandle<GPageStart> page(new GPageStart(0));
    // A new page start has a state of its own, as its case in cases() shows, so it must be taken
    // away first. Reading back a nil reference must not put a default one in its place.
    page->setState(nullptr);
    const auto restored = file.restore<GPageStart>(file.save(page.get()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->state(), nullptr);
}

TEST(StoredCommandTest, PartsOfAnotherVersionKeepTheirDefaults)
{
    FileForm file;
    // An error command part of version 2 at the end: code and command unread.
    const auto error = file.restore<GErrorCommand>(kFileMarker + object(714, rootPart(0, 7) + u32(1) + kNil + u32(2)));
    // No bytes follow the version, so a reader that went on to the code and command would run out
    // of input and give null here.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), 0);
    EXPECT_EQ(error->command(), nullptr);

    // A document start whose flag is neither 0 nor 1 reads no handle.
    RegisteredContext registered;
    // Nothing follows the flag 2, so reading a handle would fail the restore. The registered
    // context shows that the null pointer doesn't come from missing hooks.
    const auto start = file.restore<GDocumentStart>(kFileMarker +
        object(705, rootPart(0, 7) + u32(1) + docState() + u32(1) + wide(u"") + wide(u"") + u32(1) + u32(2)));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->jobContext(), nullptr);
}

TEST(StoredCommandTest, AWrappedObjectThatIsNoCommandIsRefused)
{
    FileForm file;
    std::string reason;
    // These bytes are well formed up to the end: code 0, the flag 1 for a wrapped command, then a
    // complete value attribute. Only the class of that object gives a reason to refuse them.
    const auto error = file.restore(kFileMarker +
            object(714,
                rootPart(0, 7) + u32(1) + kNil + u32(1) + u16(0) + u32(1) +
                    object(763, attributePart(291, 8, 1) + u32(1) + u16(5))),
        &reason);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(reason.empty());
}

}  // namespace
