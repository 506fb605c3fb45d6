// Mapped files and the standard-input-output emulation over them: open modes,
// growth of the mapping, seeks past the end, short reads, append, and the
// faults of the mapped layer.
#include "platform/gdi/EngineControl.h"
#include "render/KMMapFile.h"
#include "render/KMMappedFile.h"
#include "render/KMNtdll.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

// Each test gets its own directory and a bound "ntdll.dll", and must hand back everything it took:
// TearDown compares semaphores, heap blocks and engine memory with the state before the test. A
// test that leaves a stream open therefore fails even when its own checks pass.
class KMMapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineControl::reset();
        // The baselines are taken before the binding is loaded, so TearDown has to unload it
        // before comparing. Taken later, they would count whatever the binding itself holds.
        m_semaphores = EngineControl::liveSemaphores();
        m_engineBlocks = EngineControl::liveMemoryBlocks();
        KMResetHeapCounters();
        // A fatal failure here keeps the test body from running; TearDown still runs.
        ASSERT_EQ(KMLoadNtdll(), 1);
    }
    void TearDown() override
    {
        KMUnloadNtdll();
        EXPECT_EQ(EngineControl::liveSemaphores(), m_semaphores) << "every stream gave its semaphore back";
        EXPECT_EQ(debugHeapLeakReport(), kNoDebugHeapLeak);
        EXPECT_EQ(EngineControl::liveMemoryBlocks(), m_engineBlocks);
        EngineControl::reset();
    }

    std::string path(const std::string& file) const { return (m_root.path() / file).string(); }
    std::string contents(const std::string& file) const
    {
        std::ifstream in(m_root.path() / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the test opens the file through the mapped layer.
    void put(const std::string& file, const std::string& bytes) const
    {
        std::ofstream(m_root.path() / file, std::ios::binary) << bytes;
    }
    // Asks the file system, not the mapping, so after a close it shows whether the file was cut to
    // its real length. It throws when the file is missing.
    uintmax_t size(const std::string& file) const { return std::filesystem::file_size(m_root.path() / file); }

    TempStateRoot m_root;
    size_t m_semaphores = 0;
    int64_t m_engineBlocks = 0;
};

// The order of the letters matters. Of "R" and "S" the first one given wins, as does the first of
// "b" and "t". In "rcnT" the "c" and "n" add no flag but do not end the parse, since "T" still
// counts.
TEST(KMParseOpenModeTest, ReadsTheModeStringUpToItsFirstUnknownCharacter)
{
    const struct {
        const char* mode;
        bool accepted;
        uint32_t flags;
    } cases[] = {
        {"r", true, kKMOpenReadOnly},
        {"w", true, kKMOpenWriteOnly | kKMOpenCreate | kKMOpenTruncate},
        {"a", true, kKMOpenWriteOnly | kKMOpenCreate | kKMOpenAppend},
        {"w+b", true, kKMOpenReadWrite | kKMOpenCreate | kKMOpenTruncate | kKMOpenBinary},
        {"rb+", true, kKMOpenReadWrite | kKMOpenBinary},
        {"rx", true, kKMOpenReadOnly},
        {"rx+", true, kKMOpenReadOnly},  // the parse ended at "x"
        {"rbt", true, kKMOpenReadOnly | kKMOpenBinary},
        {"wtD", true, kKMOpenWriteOnly | kKMOpenCreate | kKMOpenTruncate | kKMOpenText | kKMOpenTemporary},
        {"rRS", true, kKMOpenReadOnly | kKMOpenRandom},
        {"rSR", true, kKMOpenReadOnly | kKMOpenSequential},
        {"rcnT", true, kKMOpenReadOnly | kKMOpenShortLived},
        {"r++", true, kKMOpenReadWrite},
        {"x", false, 0},
        {"", false, 0},
        {"+r", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Starts with stray bits set, so an accepted mode must overwrite the whole value, not
        // merely add its flags to it. For a refused mode the value is not looked at.
        uint32_t flags = 0xFFFF;
        EXPECT_EQ(KMParseOpenMode(c.mode, flags), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(flags, c.flags);
        }
    }
}

TEST_F(KMMapFileTest, WritingPastTheMappingGrowsItAndCloseCutsTheFile)
{
    KMMapFile* out = KMMapFileOpen(path("grow").c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KMMapFileHandle(out)->mappedSize, 4096u);
    const std::vector<char> bytes(5000, 'g');
    EXPECT_EQ(KMMapFileWrite(bytes.data(), 1, bytes.size(), out), 5000u);
    // The write ends at 5000, past the first mapping of 4096. The new mapping is the larger of
    // 5000 + 4096 = 9096 and half as much again, 6144. The file size stays at the 5000 bytes
    // written, and the close cuts the file to that.
    EXPECT_EQ(KMMapFileHandle(out)->mappedSize, 9096u);
    EXPECT_EQ(KMMapFileHandle(out)->fileSize, 5000u);
    EXPECT_EQ(KMMapFileTell(out), 5000);
    EXPECT_EQ(KMMapFileClose(out), 0);
    EXPECT_EQ(size("grow"), 5000u);
}

// Written piece by piece, the file is mapped again when a piece passes the
// mapping, to 4 KiB past the piece or half as large again: a few times per
// megabyte, not at every other piece, and every piece lands where written.
TEST_F(KMMapFileTest, APieceByPieceWriteMapsTheFileAgainOnlyAsItGrowsByHalf)
{
    // Switched on before the open and read after the close, so that the loads of both are counted
    // too.
    EngineControl::setFileJournal(true);
    KMMapFile* out = KMMapFileOpen(path("pieces").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::vector<uint32_t> mappings;
    std::string expected;
    for (int piece = 0; piece < 256; ++piece) {
        const std::string bytes(4096, static_cast<char>('a' + piece % 26));
        ASSERT_EQ(KMMapFileWrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        expected += bytes;
        // Notes a size only when it differs from the last one, so the list holds one entry per
        // mapping, not one per piece.
        if (mappings.empty() || mappings.back() != KMMapFileHandle(out)->mappedSize)
            mappings.push_back(KMMapFileHandle(out)->mappedSize);
    }
    EXPECT_EQ(KMMapFileClose(out), 0);
    size_t loads = 0;
    for (const std::string& line : EngineControl::takeFileCalls())
        if (line.starts_with("EngLoadModuleForWrite ")) ++loads;
    EngineControl::setFileJournal(false);
    const std::vector<uint32_t> firstMappings(mappings.begin(), mappings.begin() + 4);
    // Piece 2 ends at 8192, and 8192 + 4096 = 12288 beats 6144. Piece 4 ends at 16384 and gives
    // 20480 against 18432. Piece 6 ends at 24576, where half as much again, 30720, first beats
    // 28672. From there on the size grows by half each time, which keeps the count low for the
    // whole megabyte.
    EXPECT_EQ(firstMappings, (std::vector<uint32_t> {4096, 12288, 20480, 30720}));
    EXPECT_LT(mappings.size(), 20u);
    EXPECT_LT(loads, 24u) << "an open, a load per growth and one to cut the file";
    EXPECT_EQ(contents("pieces"), expected);
}

// A file opened with "w" and closed unwritten used to keep its first
// mapping's 4096 bytes.
TEST_F(KMMapFileTest, AFileClosedUnwrittenIsEmpty)
{
    put("emptied", "old bytes");
    KMMapFile* out = KMMapFileOpen(path("emptied").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KMMapFileClose(out), 0);
    EXPECT_EQ(size("emptied"), 0u);
}

// Origin 2 counts from the end, so 100 past a 10-byte file is 110. The writable file has that
// length at once, without a write. The read-only stream accepts the same seek, but its next read
// gives nothing and sets end of file, and the file stays at 110 bytes.
TEST_F(KMMapFileTest, SeekingPastTheEndLengthensAWritableFileOnly)
{
    put("seek", std::string(10, 's'));
    KMMapFile* out = KMMapFileOpen(path("seek").c_str(), "r+");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KMMapFileSeek(out, 100, 2), 0);
    EXPECT_EQ(KMMapFileTell(out), 110);
    EXPECT_EQ(KMMappedFileSize(KMMapFileHandle(out)), 110);
    EXPECT_EQ(KMMapFileClose(out), 0);
    EXPECT_EQ(size("seek"), 110u);

    KMMapFile* in = KMMapFileOpen(path("seek").c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(KMMapFileSeek(in, 100, 2), 0);
    char byte = 0;
    EXPECT_EQ(KMMapFileRead(&byte, 1, 1, in), 0u);
    EXPECT_EQ(KMMapFileEof(in), 1);
    // A read-only mapping used to take writes into read-only memory.
    EXPECT_EQ(KMMapFileSeek(in, 0, 0), 0);
    EXPECT_EQ(KMMapFileWrite("x", 1, 1, in), 0u);
    EXPECT_EQ(KMMapFileError(in), 1);
    EXPECT_EQ(KMMapFileClose(in), 0);
    EXPECT_EQ(size("seek"), 110u);
    EXPECT_EQ(contents("seek")[0], 's');
}

TEST_F(KMMapFileTest, AShortReadAnswersTheWholeItemsAndSetsEndOfFile)
{
    put("items", std::string(38, 'i'));
    KMMapFile* in = KMMapFileOpen(path("items").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    uint32_t words[10] = {};
    // 38 bytes hold nine whole 4-byte items and two bytes over. The answer counts only the nine,
    // yet the position moves to 38, not 36, so the odd bytes are used up. Running short sets end
    // of file but not the error flag.
    EXPECT_EQ(KMMapFileRead(words, 4, 10, in), 9u);
    EXPECT_EQ(KMMapFileEof(in), 1);
    EXPECT_EQ(KMMapFileError(in), 0);
    EXPECT_EQ(KMMapFileTell(in), 38);
    KMMapFileClearError(in);
    EXPECT_EQ(KMMapFileEof(in), 0);
    EXPECT_EQ(KMMapFileClose(in), 0);
}

TEST_F(KMMapFileTest, AnAppendFileWritesAtItsEndWhateverThePosition)
{
    put("log", "first.");
    KMMapFile* out = KMMapFileOpen(path("log").c_str(), "a");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KMMapFileTell(out), 6);
    EXPECT_EQ(KMMapFileSeek(out, 0, 0), 0);
    // The seek to 0 succeeds but does not decide where the bytes go: they land at 6, the old end,
    // and the position becomes 6 + 7 = 13. The answer is 1 because the seven bytes are passed as
    // one item.
    EXPECT_EQ(KMMapFileWrite("second.", 7, 1, out), 1u);
    EXPECT_EQ(KMMapFileTell(out), 13);
    EXPECT_EQ(KMMapFileClose(out), 0);
    EXPECT_EQ(contents("log"), "first.second.");
}

TEST_F(KMMapFileTest, GetcUngetcAndReadingBack)
{
    KMMapFile* out = KMMapFileOpen(path("text").c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KMMapFileWrite("AB", 1, 2, out), 2u);
    EXPECT_EQ(KMMapFileFlush(out), 0);
    EXPECT_EQ(KMMapFileSeek(out, 0, 0), 0);
    EXPECT_EQ(KMMapFileUngetc('Z', out), -1) << "nothing before the start";
    EXPECT_EQ(KMMapFileGetc(out), 'A');
    // Ungetc answers the character it was given but only steps the position back. Unlike in the C
    // library, the next read gives the file's own "A", not the "Z".
    EXPECT_EQ(KMMapFileUngetc('Z', out), 'Z');
    EXPECT_EQ(KMMapFileGetc(out), 'A') << "the file keeps its byte";
    EXPECT_EQ(KMMapFileGetc(out), 'B');
    EXPECT_EQ(KMMapFileGetc(out), -1);
    EXPECT_EQ(KMMapFileClose(out), 0);
    EXPECT_EQ(contents("text"), "AB");
}

TEST_F(KMMapFileTest, OpensThatCannotWorkGiveNoStream)
{
    EXPECT_EQ(KMMapFileOpen(path("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(KMMapFileOpen(path("missing").c_str(), "r+"), nullptr) << "updating needs the file";
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "missing"));
    EXPECT_EQ(KMMapFileOpen(path("missing").c_str(), "q"), nullptr);
    EXPECT_EQ(KMMapFileOpen("", "w"), nullptr);
    // The name and mode would do here, so it is the refused semaphore that makes the open fail.
    // TearDown then checks that the failed open kept no memory or semaphore.
    EngineControl::failAllocation(kv::gdi::AllocKind::eSemaphore, 1);
    EXPECT_EQ(KMMapFileOpen(path("nolock").c_str(), "w"), nullptr);
}

TEST_F(KMMapFileTest, RemoveDeletesTheFile)
{
    put("gone", "x");
    EXPECT_EQ(KMMapFileRemove(path("gone").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "gone"));
}

}  // namespace
}  // namespace kv::test
