// The driver's engine streams: the file buffer over native files, the file
// stream, and the input and output holders that the platform services hand
// the engine, in memory and over files.
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/gdi/EngineControl.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/text/TextConversion.h"
#include "render/GInputStreamNT.h"
#include "render/GOutputStreamNT.h"
#include "render/KMFileBuf.h"
#include "render/KMFileStream.h"
#include "render/KMNtdll.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

// The stored form of a long numbered 5 and serial 7 holding -3, in each
// stream kind.
const std::string kBinaryExample = bin({0x3A, 0x09, 0x03, 0x7B, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x7D});
// The kind goes unchanged to the stream holders' constructors. The three forms take 20, 25 and 34
// bytes, the last being nine leading bytes followed by the whole kind 1 form. kBinaryExample has
// to stay defined above this table, because both are built at run time in the order they are
// written.
const struct {
    int kind;
    std::string bytes;
} kStoredExamples[] = {
    {0, ":777\n\\[1\n5\n7\n1\n-3\n\\]"},
    {1, kBinaryExample},
    {2, bin({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04}) + kBinaryExample},
};

// Each test gets a fresh fixture, and so its own m_root. Objects local to a test body are
// destroyed before TearDown runs, so what the checks there find is what a holder, buffer or stream
// failed to give back.
class EngineStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineControl::reset();
        // The count is taken after the reset and before KMLoadNtdll, so engine memory which the
        // load takes must also be given back by the unload.
        m_engineBlocks = EngineControl::liveMemoryBlocks();
        KMResetHeapCounters();
        // When this fails, the test body is skipped but TearDown still runs.
        ASSERT_EQ(KMLoadNtdll(), 1);
    }
    void TearDown() override
    {
        // The unload comes before the counts are compared, and the reset comes last, since it
        // would disturb the counts and must also clear an armed write failure or a running journal
        // for the next test.
        KMUnloadNtdll();
        EXPECT_EQ(EngineControl::openNativeFiles(), 0u);
        EXPECT_EQ(debugHeapLeakReport(), kNoDebugHeapLeak);
        EXPECT_EQ(EngineControl::liveMemoryBlocks(), m_engineBlocks);
        EngineControl::reset();
    }

    std::filesystem::path path(const std::string& file) const { return m_root.path() / file; }
    // The result is a temporary, so a c_str() taken from it in a call is good only until that full
    // expression ends.
    std::u16string wide(const std::string& file) const { return kv::platform::utf8ToUtf16(path(file).string()); }
    RWWString name(const std::string& file) const { return RWWString(wide(file)); }

    // The caller owns the number. In the tests it is a temporary that lives until the end of the
    // statement, long enough for the insertion that stores it.
    static std::unique_ptr<GPersistableLong> example()
    {
        auto number = std::make_unique<GPersistableLong>(-3);
        number->setKey(5);
        number->setSerialNumber(7);
        return number;
    }

    TempStateRoot m_root;
    int64_t m_engineBlocks = 0;
};

// As the page filters that keep pages will store them: out through a file
// and back, in each kind.
TEST_F(EngineStreamsTest, AStoredObjectGoesThroughFilesInEveryKind)
{
    for (const auto& c : kStoredExamples) {
        SCOPED_TRACE(c.kind);
        const std::string file = "stored" + std::to_string(c.kind);
        {
            // The inner scope ends the output holder before the file is compared, because bytes
            // may still be waiting in its buffer until then.
            GOutputStreamNT out(name(file), c.kind);
            ASSERT_NE(out.stream(), nullptr);
            *out.stream() << static_cast<const RWCollectable*>(example().get());
            EXPECT_TRUE(out.stream()->good());
        }
        EXPECT_EQ(fileBytes(path(file)), c.bytes);
        GInputStreamNT in(name(file), c.kind);
        EXPECT_TRUE(in.mapped());
        ASSERT_NE(in.stream(), nullptr);
        // Starts as null so that a failed extraction can be told from a good one. The object read
        // belongs to the caller, hence the unique_ptr that takes it over.
        MPersistentObject* object = nullptr;
        *in.stream() >> object;
        std::unique_ptr<MPersistentObject> back(object);
        ASSERT_NE(back, nullptr) << in.stream()->failReason();
        EXPECT_EQ(back->key(), 5);
        EXPECT_EQ(static_cast<GPersistableLong*>(back.get())->value(), -3);
        // The reader must have taken the whole stored form, for instance all 25 bytes of kind 1,
        // and stopped exactly at its end.
        EXPECT_EQ(in.position(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST_F(EngineStreamsTest, MemoryStreamsUseTheCallersBlock)
{
    for (const auto& c : kStoredExamples) {
        SCOPED_TRACE(c.kind);
        // 64 bytes hold the longest form, 34 bytes, with room to spare, so the position and not
        // the block's size tells how much was written.
        std::string block(64, '\0');
        {
            GOutputStreamNT out(block.data(), block.size(), c.kind);
            *out.stream() << static_cast<const RWCollectable*>(example().get());
            // Flushed first, so that the position is compared with nothing left pending.
            out.stream()->flush();
            EXPECT_EQ(out.position(), static_cast<int32_t>(c.bytes.size()));
        }
        EXPECT_EQ(block.substr(0, c.bytes.size()), c.bytes);
        GInputStreamNT in(c.bytes.data(), c.bytes.size(), c.kind);
        MPersistentObject* object = nullptr;
        *in.stream() >> object;
        std::unique_ptr<MPersistentObject> back(object);
        ASSERT_NE(back, nullptr);
    }
    // The 25 bytes of the kind 1 form cannot fit into four. The flush below makes sure that the
    // overrun has been met before the state is read.
    char small[4];
    GOutputStreamNT full(small, sizeof small, 1);
    *full.stream() << static_cast<const RWCollectable*>(example().get());
    full.stream()->flush();
    EXPECT_FALSE(full.stream()->good()) << "a write past the block fails the stream";
    EXPECT_EQ(GInputStreamNT(small, sizeof small, 3).stream(), nullptr) << "kind 3 gives no stream";
}

TEST_F(EngineStreamsTest, AnOutputFileIsTruncatedAndAMissingInputReadsNothing)
{
    // 100 old bytes are more than the 25 written over them, so a file that was not truncated would
    // show leftovers at its end.
    writeFileBytes(path("old"), std::string(100, 'o'));
    {
        GOutputStreamNT out(name("old"), 1);
        *out.stream() << static_cast<const RWCollectable*>(example().get());
    }
    EXPECT_EQ(fileBytes(path("old")), kBinaryExample);

    GInputStreamNT missing(name("missing"), 0);
    EXPECT_FALSE(missing.mapped());
    // A missing file still gives a stream, unlike an unknown kind; the failure shows only when
    // something is read from it.
    ASSERT_NE(missing.stream(), nullptr);
    MPersistentObject* object = nullptr;
    *missing.stream() >> object;
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(missing.stream()->good());
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

// A native write that fails fails the stream, and the file that did not get
// all its bytes is reported and removed, whether the write failed on the way
// or at the last flush.
TEST_F(EngineStreamsTest, AFailedWriteLeavesNoFile)
{
    const struct {
        const char* name;
        size_t bytes;  // 600 bytes pass the 512-byte buffer once on the way
        // Counts native writes from 1. With 600 bytes the first write takes 512 and succeeds, and
        // the second, for the remaining 88, fails when the holder is destroyed.
        uint32_t failingWrite;
    } cases[] = {{"on the way", 2000, 1}, {"at the last flush", 600, 2}, {"a short job's only write", 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineControl::failNativeWrite(c.failingWrite);
        EngineControl::setFileJournal(true);
        {
            GOutputStreamNT out(name("failed"), 1);
            const std::string bytes(c.bytes, 'f');
            out.stream()->putString(bytes.data(), bytes.size());
            // Only the 2000-byte case passes 1024 bytes. In the other two the failing write comes
            // with the holder's end, too late to be seen through good().
            if (c.bytes > 2 * KMFileBuf::kBufferSize) {
                EXPECT_FALSE(out.stream()->good()) << "the write that failed on the way fails the stream at once";
            }
        }
        // Taken after the scope closes, because the removal is part of the holder's destruction.
        const std::vector<std::string> calls = EngineControl::takeFileCalls();
        EngineControl::setFileJournal(false);
        EXPECT_NE(
            std::find(calls.begin(), calls.end(), "debug GOutputStreamNT: removing the unfinished file"), calls.end());
        EXPECT_FALSE(std::filesystem::exists(path("failed")));
        EngineControl::failNativeWrite(0);
    }
}

TEST_F(EngineStreamsTest, TheFileBufferOpensAsItsModeSays)
{
    const struct {
        const char* name;
        uint32_t mode;
        bool exists;
        bool opens;
        // An input-only case writes nothing, so its created file stays empty. Keeping the file
        // while writing at its start turns "oldtext" into "newtext", and a refused open must leave
        // the old text untouched.
        const char* after;  // the file after writing "new"; null: none
    } cases[] = {
        {"input alone creates", KMFileBuf::kModeIn, false, true, ""},
        {"input without create", KMFileBuf::kModeIn | KMFileBuf::kModeNoCreate, false, false, nullptr},
        {"output truncates", KMFileBuf::kModeOut, true, true, "new"},
        {"input and output keep the file", KMFileBuf::kModeIn | KMFileBuf::kModeOut, true, true, "newtext"},
        {"at end", KMFileBuf::kModeOut | KMFileBuf::kModeAtEnd, true, true, "oldtextnew"},
        {"append", KMFileBuf::kModeAppend, true, true, "oldtextnew"},
        {"no replace", KMFileBuf::kModeOut | KMFileBuf::kModeNoReplace, true, false, "oldtext"},
        {"neither input nor output", KMFileBuf::kModeBinary, true, false, "oldtext"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A number per round gives each case its own file, so one left by an earlier case cannot
        // decide whether the next one exists.
        const std::string file = "mode" + std::to_string(round++);
        if (c.exists) writeFileBytes(path(file), "oldtext");
        KMFileBuf buffer;
        EXPECT_EQ(buffer.open(wide(file).c_str(), c.mode, 0644) != nullptr, c.opens);
        if (c.opens && (c.mode & (KMFileBuf::kModeOut | KMFileBuf::kModeAppend))) {
            EXPECT_EQ(buffer.sputn("new", 3), 3);
            // A buffered write reaches the file by the close at the latest, so this must come
            // before the contents are compared.
            EXPECT_NE(buffer.close(), nullptr);
        }
        EXPECT_EQ(std::filesystem::exists(path(file)), c.after != nullptr);
        if (c.after != nullptr) {
            EXPECT_EQ(fileBytes(path(file)), c.after);
        }
    }
}

// Read-ahead goes back to the file at sync, so a write after a read lands
// just after what was read, buffered or not.
TEST_F(EngineStreamsTest, SyncGivesReadAheadBack)
{
    for (const bool unbuffered : {false, true}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        writeFileBytes(path("mixed"), "abcdef");
        KMFileBuf buffer;
        if (unbuffered) {
            // The buffer is set before the open, and the check after it shows that opening keeps
            // the choice.
            ASSERT_NE(buffer.pubsetbuf(nullptr, 0), nullptr);
        }
        ASSERT_NE(buffer.open(wide("mixed").c_str(), KMFileBuf::kModeIn | KMFileBuf::kModeOut, 0644), nullptr);
        EXPECT_EQ(buffer.unbuffered(), unbuffered);
        EXPECT_EQ(buffer.sbumpc(), 'a');
        // This only looks at 'b' without consuming it, yet it has to be read from the file. One
        // character is consumed, so the sync must put the native position back to 1, where 'X'
        // then replaces 'b'.
        EXPECT_EQ(buffer.sgetc(), 'b');
        EXPECT_EQ(buffer.pubsync(), 0);
        EXPECT_EQ(KMTell(buffer.handle()), 1);
        EXPECT_EQ(buffer.sputc('X'), 'X');
        EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur), 2);
        EXPECT_NE(buffer.close(), nullptr);
        EXPECT_EQ(fileBytes(path("mixed")), "aXcdef");
    }
}

TEST_F(EngineStreamsTest, AShortWriteKeepsTheRestForTheNextSync)
{
    KMFileBuf buffer;
    ASSERT_NE(buffer.open(wide("retry").c_str(), KMFileBuf::kModeOut, 0644), nullptr);
    EXPECT_EQ(buffer.sputn("keep me", 7), 7);
    // Seven bytes fit the buffer, so nothing has been written yet and the failure strikes the
    // first sync. It strikes once, which lets the second sync deliver the same bytes.
    EngineControl::failNativeWrite(1);
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_EQ(fileBytes(path("retry")), "");
    EXPECT_EQ(buffer.pubsync(), 0);
    EXPECT_EQ(fileBytes(path("retry")), "keep me");
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(buffer.close(), nullptr) << "no file any more";
    EXPECT_EQ(buffer.pubsync(), -1);
}

TEST_F(EngineStreamsTest, TheFileStreamSetsItsFailBitOnRefusals)
{
    KMFileStream stream(wide("stream").c_str(), KMFileBuf::kModeTruncate, 0644);
    EXPECT_TRUE(stream.good());
    stream << "text";
    // The refused open must leave the first file attached, as "text" still reaches it at the
    // close.
    stream.open(wide("other").c_str(), KMFileBuf::kModeOut, 0644);
    EXPECT_TRUE(stream.fail()) << "open twice";
    stream.close();
    EXPECT_TRUE(stream.good()) << "a whole close clears the state";
    EXPECT_EQ(fileBytes(path("stream")), "text");
    stream.close();
    EXPECT_TRUE(stream.fail()) << "nothing to close";

    HANDLE handle = KMOpenW(wide("attached").c_str(), kKMOpenReadWrite | kKMOpenCreate, kKMProtectWrite);
    ASSERT_NE(handle, nullptr);
    // Declared outside the scope because the stream uses it as its buffer until destroyed. The 15
    // characters do not fit into its 8 bytes, so the text cannot simply wait there for the final
    // sync.
    char block[8];
    {
        KMFileStream attached(handle, block, sizeof block);
        EXPECT_TRUE(attached.good());
        attached << "attached stream";
    }
    EXPECT_EQ(fileBytes(path("attached")), "attached stream") << "an attached file is synced, not closed";
    // The handle stays the test's own, and a close that succeeds here shows that the stream left
    // it open.
    EXPECT_EQ(KMClose(handle), 0);

    // The directory does not exist, so no file can be created, and the constructor reports that
    // through the fail bit.
    KMFileStream missing(wide("no/such/dir/file").c_str(), 0, 0644);
    EXPECT_TRUE(missing.fail());
}

}  // namespace
}  // namespace kv::test
