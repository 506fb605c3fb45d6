// The driver's native file calls, bound by name from the engine's built-in
// "ntdll.dll": open flags, share modes, positions, deletion, and failure of
// every call while the binding is incomplete.
#include "platform/gdi/EngineControl.h"
#include "render/KMMapFile.h"
#include "render/KMNtdll.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

// Runs the driver's file wrappers against real files in a temporary directory and judges them by
// their answers and by what is on disk afterwards. The binding is shared state: the fixture starts
// a test unbound, so a test that wants working calls first loads the image. Files are prepared and
// inspected through the standard library, so a wrong wrapper cannot hide its own mistake. The
// names listed here drive the test that removes one function at a time and expects the load to
// fail. After a test the binding is dropped and the engine must count no native file as open.
constexpr const char* kNativeFunctions[] = {"ZwCreateFile", "ZwClose", "ZwReadFile", "ZwWriteFile",
    "ZwQueryInformationFile", "ZwSetInformationFile", "RtlAnsiStringToUnicodeString", "RtlFreeUnicodeString",
    "RtlInitAnsiString", "RtlInitUnicodeString", "RtlConvertLongToLargeInteger", "RtlLargeIntegerAdd",
    "RtlLargeIntegerSubtract"};

class KMNtdllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineControl::reset();
        KMUnloadNtdll();
    }
    void TearDown() override
    {
        KMUnloadNtdll();
        // Read before the reset below, so the count is what the test itself left; a handle that a
        // test forgot to close fails here.
        EXPECT_EQ(EngineControl::openNativeFiles(), 0u);
        EngineControl::reset();
    }

    std::string path(const std::string& file) const { return (m_root.path() / file).string(); }
    std::u16string widePath(const std::string& file) const
    {
        const std::string narrow = path(file);
        // Each byte becomes one UTF-16 unit, which gives the right name only for ASCII paths.
        return {narrow.begin(), narrow.end()};
    }
    std::string contents(const std::string& file) const
    {
        // A file that cannot be opened also reads as an empty string, so tests ask exists() when
        // absence matters.
        std::ifstream in(m_root.path() / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put(const std::string& file, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a native call opens it.
        std::ofstream(m_root.path() / file, std::ios::binary) << bytes;
    }
    bool exists(const std::string& file) const { return std::filesystem::exists(m_root.path() / file); }

    TempStateRoot m_root;
};

TEST_F(KMNtdllTest, BindsTheImageAndUnbindsItWhole)
{
    EXPECT_EQ(KMNtdllLoaded(), 0);
    EXPECT_EQ(KMLoadNtdll(), 1);
    EXPECT_EQ(KMNtdllLoaded(), 1);
    KMUnloadNtdll();
    EXPECT_EQ(KMNtdllLoaded(), 0);
    // With a working binding these flags would create the file; the null answer and the absent "x"
    // together show that the unbound call did not reach the disk.
    EXPECT_EQ(KMOpen(path("x").c_str(), kKMOpenWriteOnly | kKMOpenCreate, kKMProtectWrite), nullptr);
    EXPECT_FALSE(exists("x"));
}

// Without the image, or with any one of its functions gone, every native call
// answers its failure, while mapped files work on.
TEST_F(KMNtdllTest, EveryCallFailsWithoutTheImageOrAnyOneFunction)
{
    // The first entry is a marker and no function name: it selects removal of the whole image.
    // With the 13 functions this makes 14 rounds.
    std::vector<std::string> removals {"the image"};
    removals.insert(removals.end(), std::begin(kNativeFunctions), std::end(kNativeFunctions));
    for (const std::string& removed : removals) {
        SCOPED_TRACE(removed);
        // Undoes the previous round's removal, so that exactly one thing is missing in a round.
        EngineControl::reset();
        if (removed == "the image")
            EngineControl::removeNativeImage();
        else
            ASSERT_TRUE(EngineControl::removeNativeFunction(removed));
        EXPECT_EQ(KMLoadNtdll(), 0);
        EXPECT_EQ(KMNtdllLoaded(), 0);
        put("there", "bytes");
        const std::u16string there = widePath("there");
        // Both lengths of a UNICODE_STRING are in bytes, hence the doubling: a 20-character path
        // gives 40. It points into `there`, which must stay alive and unchanged while `counted` is
        // used.
        UNICODE_STRING counted {USHORT(there.size() * 2), USHORT(there.size() * 2), const_cast<WCHAR*>(there.data())};
        EXPECT_EQ(KMOpenNative(&counted, kKMOpenReadOnly, kKMShareDenyNone, 0), nullptr);
        EXPECT_EQ(KMOpenW(there.c_str(), kKMOpenReadOnly, 0), nullptr);
        EXPECT_EQ(KMSOpenW(there.c_str(), kKMOpenReadOnly, kKMShareDenyNone, 0), nullptr);
        EXPECT_EQ(KMOpen(path("there").c_str(), kKMOpenReadOnly, 0), nullptr);
        EXPECT_EQ(KMSOpen(path("there").c_str(), kKMOpenReadOnly, kKMShareDenyNone, 0), nullptr);
        // A made-up handle that no open returned; it is not null, so the calls below have a
        // plausible value to refuse.
        HANDLE stale = reinterpret_cast<HANDLE>(uintptr_t {0x7004});
        char byte = 0;
        EXPECT_EQ(KMClose(stale), -1);
        EXPECT_EQ(KMRead(stale, &byte, 1), -1);
        EXPECT_EQ(KMWrite(stale, &byte, 1), -1);
        EXPECT_EQ(KMSeek(stale, 0, 0), -1);
        EXPECT_EQ(KMTell(stale), -1);
        EXPECT_EQ(KMFileLength(stale), -1);
        EXPECT_EQ(KMDeleteNative(&counted), -1);
        EXPECT_EQ(KMDeleteW(there.c_str()), -1);
        EXPECT_EQ(KMFileDelete(path("there").c_str()), -1);
        // The three deletions above must not only answer -1 but leave the file in place.
        EXPECT_TRUE(exists("there"));

        KMMapFile* out = KMMapFileOpen(path("mapped").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(KMMapFileWrite("mapped", 1, 6, out), 6u);
        EXPECT_EQ(KMMapFileClose(out), 0);
        EXPECT_EQ(contents("mapped"), "mapped");
    }
}

TEST_F(KMNtdllTest, OpenFlagsChooseAccessAndDisposition)
{
    ASSERT_EQ(KMLoadNtdll(), 1);
    // "new" is written at position 0 over "oldtext", so a kept file ends as "newtext", a truncated
    // one as "new" and an appended one as "oldtextnew". The temporary row opens and yet expects no
    // file, because closing deletes it. Where the open is refused, `after` shows that the disk was
    // left as it was.
    const struct {
        const char* name;
        uint32_t flags;
        bool exists;
        bool opens;
        const char* after;  // the file after writing "new" and closing; null: no file
    } cases[] = {
        {"open", kKMOpenWriteOnly, true, true, "newtext"},
        {"open a missing file", kKMOpenWriteOnly, false, false, nullptr},
        {"create", kKMOpenWriteOnly | kKMOpenCreate, false, true, "new"},
        {"create keeps a file", kKMOpenWriteOnly | kKMOpenCreate, true, true, "newtext"},
        {"truncate", kKMOpenWriteOnly | kKMOpenTruncate, true, true, "new"},
        {"truncate a missing file", kKMOpenWriteOnly | kKMOpenTruncate, false, false, nullptr},
        {"create and truncate", kKMOpenWriteOnly | kKMOpenCreate | kKMOpenTruncate, true, true, "new"},
        {"exclusive create", kKMOpenWriteOnly | kKMOpenCreate | kKMOpenExclusive, true, false, "oldtext"},
        {"exclusive create of a new file", kKMOpenWriteOnly | kKMOpenCreate | kKMOpenExclusive, false, true, "new"},
        {"append", kKMOpenWriteOnly | kKMOpenAppend, true, true, "oldtextnew"},
        {"read-write append", kKMOpenReadWrite | kKMOpenAppend, true, true, "oldtextnew"},
        {"temporary", kKMOpenReadWrite | kKMOpenCreate | kKMOpenTemporary, false, true, nullptr},
        {"sequential and short-lived", kKMOpenWriteOnly | kKMOpenSequential | kKMOpenShortLived, true, true, "newtext"},
        {"access value 3", 0x3 | kKMOpenCreate, false, false, nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own for each row, so a file left by one row cannot pass for an existing
        // file in the next.
        const std::string file = "flags" + std::to_string(round++);
        if (c.exists) put(file, "oldtext");
        HANDLE handle = KMOpen(path(file).c_str(), c.flags, kKMProtectWrite);
        EXPECT_EQ(handle != nullptr, c.opens);
        if (handle != nullptr) {
            EXPECT_EQ(KMWrite(handle, "new", 3), 3);
            EXPECT_EQ(KMClose(handle), 0);
        }
        // Looked at only after the close, since that is when the temporary file has to be gone.
        EXPECT_EQ(exists(file), c.after != nullptr);
        if (c.after != nullptr) {
            EXPECT_EQ(contents(file), c.after);
        }
    }
}

TEST_F(KMNtdllTest, OnlyTheFourShareModesOpen)
{
    ASSERT_EQ(KMLoadNtdll(), 1);
    put("shared", "x");
    for (const uint32_t share : {kKMShareDenyReadWrite, kKMShareDenyWrite, kKMShareDenyRead, kKMShareDenyNone}) {
        HANDLE handle = KMSOpen(path("shared").c_str(), kKMOpenReadOnly, share, 0);
        EXPECT_NE(handle, nullptr) << share;
        // Closed before the next mode is tried, so a sharing conflict with an earlier handle
        // cannot decide the result.
        EXPECT_EQ(KMClose(handle), 0);
    }
    for (const uint32_t share : {0u, 0x50u, 0x11u})
        EXPECT_EQ(KMSOpen(path("shared").c_str(), kKMOpenReadOnly, share, 0), nullptr) << share;
}

TEST_F(KMNtdllTest, SeeksTellsAndReadsToTheEnd)
{
    ASSERT_EQ(KMLoadNtdll(), 1);
    put("numbers", "0123456789");
    HANDLE handle = KMOpen(path("numbers").c_str(), kKMOpenReadWrite, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(KMFileLength(handle), 10);
    // The rows run in order on one handle, so a relative row builds on the one before: 4, then 4 +
    // 2 = 6, then 10 - 3 = 7 from the end. Origin 3 is refused, as is a position before the start.
    // A position far past the end is accepted up to 0x7FFFFFFE, but one more is not. The last row
    // is absolute and leaves a known position for the reads.
    const struct {
        int32_t offset;
        int origin;
        int32_t answer;
    } seeks[] = {
        {4, 0, 4},
        {2, 1, 6},
        {-3, 2, 7},
        {0, 3, -1},
        {-20, 1, -1},
        {0x7FFFFFFE, 0, 0x7FFFFFFE},
        {1, 1, -1},
        {2, 0, 2},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(testing::Message() << s.offset << " from " << s.origin);
        EXPECT_EQ(KMSeek(handle, s.offset, s.origin), s.answer);
    }
    EXPECT_EQ(KMTell(handle), 2);
    char buffer[16] = {};
    // Asks for 16 bytes with 10 - 2 = 8 left: a short read answers the number of bytes it got.
    EXPECT_EQ(KMRead(handle, buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "23456789");
    EXPECT_EQ(KMRead(handle, buffer, sizeof buffer), 0) << "the end of the file is no error";
    EXPECT_EQ(KMClose(handle), 0);
    // The first close ended the handle, so a second one must be refused and not counted as a
    // success.
    EXPECT_EQ(KMClose(handle), -1);
}

TEST_F(KMNtdllTest, DeletesFilesByWideAndAnsiName)
{
    ASSERT_EQ(KMLoadNtdll(), 1);
    put("wide", "x");
    put("ansi", "x");
    EXPECT_EQ(KMDeleteW(widePath("wide").c_str()), 0);
    EXPECT_FALSE(exists("wide"));
    EXPECT_EQ(KMFileDelete(path("ansi").c_str()), 0);
    EXPECT_FALSE(exists("ansi"));
    EXPECT_EQ(KMFileDelete(path("ansi").c_str()), -1) << "gone already";
    EXPECT_EQ(KMFileDelete(""), -1);
}

}  // namespace
}  // namespace kv::test
