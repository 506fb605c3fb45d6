// The built-in native image "ntdll.dll" of the simulated engine: found by
// name, its file functions on host files, its helpers, and the control
// surface that takes it or its functions away and fails reads and writes.
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/NativeImage.h"
#include "platform/gdi/Winddi.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

// The test below that looks these up has their number in its name, so the two change together.
constexpr const char* kFunctions[] = {"ZwCreateFile", "ZwClose", "ZwReadFile", "ZwWriteFile", "ZwQueryInformationFile",
    "ZwSetInformationFile", "RtlAnsiStringToUnicodeString", "RtlFreeUnicodeString", "RtlInitAnsiString",
    "RtlInitUnicodeString", "RtlConvertLongToLargeInteger", "RtlLargeIntegerAdd", "RtlLargeIntegerSubtract"};

// Loads the image for each test and calls its file functions through looked-up pointers, as a
// driver would. File names given to open, put and contents are relative to a private root. A test
// has to close every handle it opens, because TearDown counts the ones left.
class NativeImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done before loading, since a removed image or function left over from earlier would make
        // the lookups below fail.
        EngineControl::reset();
        std::u16string name = u"ntdll.dll";
        m_image = EngLoadImage(name.data());
        ASSERT_TRUE(m_image);
        m_create = proc<PFN_ZwCreateFile>("ZwCreateFile");
        m_close = proc<PFN_ZwClose>("ZwClose");
        m_read = proc<PFN_ZwReadFile>("ZwReadFile");
        m_write = proc<PFN_ZwWriteFile>("ZwWriteFile");
        m_query = proc<PFN_ZwQueryInformationFile>("ZwQueryInformationFile");
        m_set = proc<PFN_ZwSetInformationFile>("ZwSetInformationFile");
    }
    void TearDown() override
    {
        EngUnloadImage(m_image);
        // Counted before the reset, so that the reset cannot hide a handle a test forgot.
        EXPECT_EQ(EngineControl::openNativeFiles(), 0u);
        EngineControl::reset();
    }

    // Looks the name up afresh on each call, so it notices a function taken away after SetUp,
    // which the stored pointers do not. A name that is not offered gives null.
    template <class F>
    F proc(const char* name)
    {
        return reinterpret_cast<F>(EngFindImageProcAddress(m_image, const_cast<char*>(name)));
    }

    // Opens the file under the root; the status, and the handle in `handle`.
    NTSTATUS open(const std::string& file, ACCESS_MASK access, ULONG disposition, HANDLE& handle,
        ULONG attributes = FILE_ATTRIBUTE_NORMAL, ULONG options = FILE_NON_DIRECTORY_FILE, const char* prefix = "")
    {
        // The prefix goes in front of the complete host path, not in front of the file name.
        std::u16string name = kv::platform::utf8ToUtf16(prefix + (m_root.path() / file).string());
        // Both lengths are in bytes, two for each UTF-16 unit, and leave out the terminator: a
        // name of 20 units has length 40.
        UNICODE_STRING counted {USHORT(name.size() * 2), USHORT(name.size() * 2), name.data()};
        OBJECT_ATTRIBUTES object {sizeof object, nullptr, &counted, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
        IO_STATUS_BLOCK io {};
        return m_create(&handle, access, &object, &io, nullptr, attributes, FILE_SHARE_READ | FILE_SHARE_WRITE,
            disposition, options, nullptr, 0);
    }
    std::string contents(const std::string& file)
    {
        std::ifstream in(m_root.path() / file, std::ios::binary);
        // A missing file reads as an empty string, just like an empty one, so tests that care
        // check for existence as well.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put(const std::string& file, const std::string& bytes)
    {
        // Replaces earlier contents. The temporary stream closes at the end of the statement, so
        // the bytes are in the file before the next call.
        std::ofstream(m_root.path() / file, std::ios::binary) << bytes;
    }
    NTSTATUS write(HANDLE handle, const std::string& bytes, uintptr_t* moved = nullptr)
    {
        IO_STATUS_BLOCK io {};
        // No byte offset is passed, so the write goes where the handle's position stands.
        const NTSTATUS status =
            m_write(handle, nullptr, nullptr, nullptr, &io, bytes.data(), ULONG(bytes.size()), nullptr, nullptr);
        // Reported whatever the status, so a caller must check the status too.
        if (moved) *moved = io.Information;
        return status;
    }

    TempStateRoot m_root;
    HANDLE m_image = nullptr;
    PFN_ZwCreateFile m_create = nullptr;
    PFN_ZwClose m_close = nullptr;
    PFN_ZwReadFile m_read = nullptr;
    PFN_ZwWriteFile m_write = nullptr;
    PFN_ZwQueryInformationFile m_query = nullptr;
    PFN_ZwSetInformationFile m_set = nullptr;
};

TEST_F(NativeImageTest, IsFoundByNameWithItsThirteenFunctions)
{
    for (const char* function : kFunctions)
        EXPECT_TRUE(proc<void*>(function)) << function;
    EXPECT_FALSE(proc<void*>("ZwDeleteFile"));
    // Case does not matter and neither does a directory in front of the name. Each successful load
    // here is paired with its own unload.
    for (std::u16string name : {u"NTDLL.DLL", u"\\SystemRoot\\System32\\ntdll.dll"}) {
        HANDLE image = EngLoadImage(name.data());
        EXPECT_TRUE(image);
        EngUnloadImage(image);
    }
    // A name that merely begins like the image's must not match.
    std::u16string other = u"ntdll2.dll";
    EXPECT_FALSE(EngLoadImage(other.data()));
}

TEST_F(NativeImageTest, TheControlSurfaceTakesTheImageOrOneFunctionAway)
{
    EXPECT_TRUE(EngineControl::removeNativeFunction("ZwReadFile"));
    // The return value tells whether the name was known.
    EXPECT_FALSE(EngineControl::removeNativeFunction("ZwNoSuchCall"));
    EXPECT_FALSE(proc<void*>("ZwReadFile"));
    EXPECT_TRUE(proc<void*>("ZwWriteFile"));
    EngineControl::removeNativeImage();
    std::u16string name = u"ntdll.dll";
    EXPECT_FALSE(EngLoadImage(name.data()));
    EXPECT_FALSE(proc<void*>("ZwWriteFile")) << "an image loaded before offers nothing either";
    EngineControl::reset();
    HANDLE image = EngLoadImage(name.data());
    EXPECT_TRUE(image);
    // This lookup uses the handle from SetUp, loaded before the removal, so a reset brings
    // existing handles back to life as well as allowing new loads.
    EXPECT_TRUE(proc<void*>("ZwReadFile"));
    EngUnloadImage(image);
}

TEST_F(NativeImageTest, DispositionsOpenCreateAndOverwriteAsNamed)
{
    // Each disposition is tried on an existing file and on none. The bytes tell opening from
    // overwriting: "old" must survive an open and a refused create, while an overwrite leaves the
    // file empty.
    const struct {
        ULONG disposition;
        bool exists;
        NTSTATUS status;
        const char* after;  // the file's bytes after open and close; null: no file
    } cases[] = {
        {FILE_OPEN, true, STATUS_SUCCESS, "old"},
        {FILE_OPEN, false, STATUS_OBJECT_NAME_NOT_FOUND, nullptr},
        {FILE_CREATE, true, STATUS_OBJECT_NAME_COLLISION, "old"},
        {FILE_CREATE, false, STATUS_SUCCESS, ""},
        {FILE_OPEN_IF, true, STATUS_SUCCESS, "old"},
        {FILE_OPEN_IF, false, STATUS_SUCCESS, ""},
        {FILE_OVERWRITE, true, STATUS_SUCCESS, ""},
        {FILE_OVERWRITE, false, STATUS_OBJECT_NAME_NOT_FOUND, nullptr},
        {FILE_OVERWRITE_IF, true, STATUS_SUCCESS, ""},
        {FILE_OVERWRITE_IF, false, STATUS_SUCCESS, ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " on a file" : " on none"));
        // A new name for each round, so that no case finds a file left by an earlier one.
        const std::string file = "file" + std::to_string(round++);
        if (c.exists) put(file, "old");
        HANDLE handle = nullptr;
        EXPECT_EQ(open(file, GENERIC_WRITE | SYNCHRONIZE, c.disposition, handle), c.status);
        // Relies on a failed open leaving the handle null.
        if (handle) {
            EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
        }
        // Also shows that a refused open did not create the file along the way.
        EXPECT_EQ(std::filesystem::exists(m_root.path() / file), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(contents(file), c.after);
        }
    }
}

TEST_F(NativeImageTest, ReadsWritesAndMovesThePosition)
{
    HANDLE handle = nullptr;
    ASSERT_EQ(open("data", GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, FILE_CREATE, handle, FILE_ATTRIBUTE_NORMAL,
                  FILE_NON_DIRECTORY_FILE, "\\??\\"),
        STATUS_SUCCESS);
    uintptr_t moved = 0;
    EXPECT_EQ(write(handle, "0123456789", &moved), STATUS_SUCCESS);
    EXPECT_EQ(moved, 10u);
    IO_STATUS_BLOCK io {};
    FILE_POSITION_INFORMATION position {};
    EXPECT_EQ(m_query(handle, &io, &position, sizeof position, FilePositionInformation), STATUS_SUCCESS);
    // The write of ten bytes moved the position from 0 to 10.
    EXPECT_EQ(position.CurrentByteOffset.QuadPart, 10);
    FILE_STANDARD_INFORMATION standard {};
    EXPECT_EQ(m_query(handle, &io, &standard, sizeof standard, FileStandardInformation), STATUS_SUCCESS);
    EXPECT_EQ(standard.EndOfFile.QuadPart, 10);
    // Four bytes cannot hold the 64-bit offset. The next call passes the full size, so there only
    // the unknown class is at fault.
    EXPECT_EQ(m_query(handle, &io, &position, 4, FilePositionInformation), STATUS_INFO_LENGTH_MISMATCH);
    EXPECT_EQ(m_query(handle, &io, &position, sizeof position, 99), STATUS_INVALID_INFO_CLASS);

    // From position 6 of 10 only four bytes remain, so a read of eight succeeds with four. The
    // position is then 10, and the next read, with nothing left, reports the end of the file
    // instead.
    position.CurrentByteOffset.QuadPart = 6;
    EXPECT_EQ(m_set(handle, &io, &position, sizeof position, FilePositionInformation), STATUS_SUCCESS);
    char buffer[8] = {};
    EXPECT_EQ(m_read(handle, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(io.Information, 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(
        m_read(handle, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer, nullptr, nullptr), STATUS_END_OF_FILE);
    EXPECT_EQ(io.Information, 0u);
    position.CurrentByteOffset.QuadPart = -1;
    EXPECT_EQ(m_set(handle, &io, &position, sizeof position, FilePositionInformation), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    EXPECT_EQ(m_close(handle), STATUS_INVALID_HANDLE) << "a handle closes once";
    // The closed handle is refused for writing as well, not just for a second close.
    EXPECT_EQ(write(handle, "x"), STATUS_INVALID_HANDLE);
}

TEST_F(NativeImageTest, AppendingAloneWritesAtTheEnd)
{
    put("log", "abc");
    HANDLE handle = nullptr;
    // Asks for append access without the right to write data elsewhere in the file.
    ASSERT_EQ(open("log", FILE_APPEND_DATA | SYNCHRONIZE, FILE_OPEN, handle), STATUS_SUCCESS);
    IO_STATUS_BLOCK io {};
    FILE_POSITION_INFORMATION start {};
    // Moving to the start succeeds but must not affect the write: if it did, "def" would replace
    // "abc" instead of following it.
    EXPECT_EQ(m_set(handle, &io, &start, sizeof start, FilePositionInformation), STATUS_SUCCESS);
    EXPECT_EQ(write(handle, "def"), STATUS_SUCCESS);
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    EXPECT_EQ(contents("log"), "abcdef");
}

TEST_F(NativeImageTest, CreatedFilesAreTheOwnersAndDeleteOnCloseRemovesThem)
{
    // Expected permissions give the group and others nothing; the read-only attribute also takes
    // the owner's write bit.
    const struct {
        ULONG attributes;
        mode_t mode;
    } cases[] = {{FILE_ATTRIBUTE_NORMAL, 0600}, {FILE_ATTRIBUTE_READONLY, 0400}};
    for (const auto& c : cases) {
        // The mode is printed in decimal, so 0600 gives "mode384"; the name only has to differ
        // between cases.
        const std::string file = "mode" + std::to_string(c.mode);
        HANDLE handle = nullptr;
        // Creating with write access succeeds even when the new file is to be read-only.
        ASSERT_EQ(open(file, GENERIC_WRITE | SYNCHRONIZE, FILE_CREATE, handle, c.attributes), STATUS_SUCCESS);
        EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
        struct stat st { };
        ASSERT_EQ(::stat((m_root.path() / file).c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
    put("doomed", "x");
    HANDLE handle = nullptr;
    // DELETE access goes with FILE_DELETE_ON_CLOSE. The file has to stay in place while the handle
    // is open and vanish with the close.
    ASSERT_EQ(open("doomed", DELETE | SYNCHRONIZE, FILE_OPEN, handle, FILE_ATTRIBUTE_NORMAL,
                  FILE_DELETE_ON_CLOSE | FILE_NON_DIRECTORY_FILE),
        STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(m_root.path() / "doomed"));
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "doomed"));

    std::filesystem::create_directory(m_root.path() / "folder");
    // Refused because open asks for a non-directory file by default.
    EXPECT_EQ(open("folder", GENERIC_READ, FILE_OPEN, handle), STATUS_FILE_IS_A_DIRECTORY);
}

TEST_F(NativeImageTest, TheNthReadOrWriteFailsWithADeviceError)
{
    HANDLE handle = nullptr;
    ASSERT_EQ(open("faults", GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, FILE_CREATE, handle), STATUS_SUCCESS);
    // Counts from here, so the second write fails, and only that one. It stores nothing and leaves
    // the position alone, which is why the file ends as "onethree".
    EngineControl::failNativeWrite(2);
    EXPECT_EQ(write(handle, "one"), STATUS_SUCCESS);
    EXPECT_EQ(write(handle, "two"), STATUS_IO_DEVICE_ERROR);
    EXPECT_EQ(write(handle, "three"), STATUS_SUCCESS);
    EngineControl::failNativeRead(1);
    IO_STATUS_BLOCK io {};
    char byte = 0;
    // An explicit offset is needed because the writes left the position at 8, the end of the file.
    // The repeated read then returns the first byte.
    LARGE_INTEGER start {0};
    EXPECT_EQ(m_read(handle, nullptr, nullptr, nullptr, &io, &byte, 1, &start, nullptr), STATUS_IO_DEVICE_ERROR);
    EXPECT_EQ(m_read(handle, nullptr, nullptr, nullptr, &io, &byte, 1, &start, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(byte, 'o');
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    EXPECT_EQ(contents("faults"), "onethree");
}

TEST_F(NativeImageTest, StringAndLargeIntegerHelpers)
{
    ANSI_STRING ansi {};
    // Length counts the four characters and MaximumLength adds the terminator. The byte E9 must
    // come out as U+00E9.
    proc<PFN_RtlInitAnsiString>("RtlInitAnsiString")(&ansi, "caf\xE9");
    EXPECT_EQ(ansi.Length, 4);
    EXPECT_EQ(ansi.MaximumLength, 5);
    UNICODE_STRING wide {};
    // The last argument, 1, has the call allocate the buffer, which is why the free function
    // follows.
    ASSERT_EQ(proc<PFN_RtlAnsiStringToUnicodeString>("RtlAnsiStringToUnicodeString")(&wide, &ansi, 1), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(wide.Buffer, wide.Length / 2), u"caf\u00E9");
    proc<PFN_RtlFreeUnicodeString>("RtlFreeUnicodeString")(&wide);
    // The pointer is cleared, so the string does not keep the address of freed memory.
    EXPECT_EQ(wide.Buffer, nullptr);
    // With 0 as the last argument the caller's buffer is used. These 4 bytes are too few for four
    // characters, which need 8 before any terminator.
    WCHAR small[2];
    UNICODE_STRING fixed {0, sizeof small, small};
    EXPECT_EQ(proc<PFN_RtlAnsiStringToUnicodeString>("RtlAnsiStringToUnicodeString")(&fixed, &ansi, 0),
        STATUS_BUFFER_OVERFLOW);
    UNICODE_STRING counted {};
    proc<PFN_RtlInitUnicodeString>("RtlInitUnicodeString")(&counted, u"abc");
    // In bytes: three characters make 6, and the terminator brings the maximum to 8.
    EXPECT_EQ(counted.Length, 6);
    EXPECT_EQ(counted.MaximumLength, 8);

    const auto toLarge = proc<PFN_RtlConvertLongToLargeInteger>("RtlConvertLongToLargeInteger");
    const auto add = proc<PFN_RtlLargeIntegerAdd>("RtlLargeIntegerAdd");
    const auto subtract = proc<PFN_RtlLargeIntegerSubtract>("RtlLargeIntegerSubtract");
    // The sign has to carry into the upper 32 bits.
    EXPECT_EQ(toLarge(-5).QuadPart, -5);
    EXPECT_EQ(add(toLarge(0x7FFFFFFF), toLarge(1)).QuadPart, 0x80000000LL) << "no 32-bit wrap";
    EXPECT_EQ(subtract(toLarge(3), toLarge(5)).QuadPart, -2);
}

TEST_F(NativeImageTest, TheJournalListsModuleAndFileCallsWhileOn)
{
    HANDLE handle = nullptr;
    // Made while the journal is off, to show that these calls are not recorded later either.
    ASSERT_EQ(open("quiet", GENERIC_WRITE, FILE_CREATE, handle), STATUS_SUCCESS);
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    EXPECT_TRUE(EngineControl::takeFileCalls().empty()) << "off by default";
    EngineControl::setFileJournal(true);
    ASSERT_EQ(open("heard", GENERIC_WRITE, FILE_CREATE, handle), STATUS_SUCCESS);
    EXPECT_EQ(m_close(handle), STATUS_SUCCESS);
    std::u16string name = kv::platform::utf8ToUtf16((m_root.path() / "heard").string());
    HANDLE module = EngLoadModule(name.data());
    // Nothing was written to the file, so the journal shows size=0. The mapping's result is
    // ignored because only its journal entry matters.
    ULONG size = 0;
    (void)EngMapModule(module, &size);
    EngFreeModule(module);
    EngDebugPrint("", "text %d\n", 7);
    const std::string path = (m_root.path() / "heard").string();
    // Entries come in call order. The numbers in the first are the arguments of the open above:
    // GENERIC_WRITE, FILE_CREATE and the default FILE_NON_DIRECTORY_FILE. The debug text is
    // formatted and loses its final newline.
    const std::vector<std::string> expected {
        "ZwCreateFile " + path + " access=0x40000000 disposition=2 options=0x40",
        "ZwClose " + path,
        "EngLoadModule " + path,
        "EngMapModule " + path + " size=0",
        "EngFreeModule " + path,
        "debug text 7",
    };
    EXPECT_EQ(EngineControl::takeFileCalls(), expected);
    EXPECT_TRUE(EngineControl::takeFileCalls().empty()) << "taken once";
}

}  // namespace
}  // namespace kv::test
