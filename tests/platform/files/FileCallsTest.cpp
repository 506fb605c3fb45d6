// Copying, deleting and the attributes of files named in Windows form.
#include "platform/files/FileCalls.h"

#include "platform/files/FindFiles.h"
#include "platform/files/PathMapping.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives an empty string, so a match with non-empty text also proves
// that the file is there.
std::string copiedContent(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Missing parent folders are created, so a test need not set up the drive first. An existing file
// is overwritten.
void writeTestFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// GoogleTest builds a new fixture for each test, so no test sees files left by another one's root.
class FileCallsTest : public ::testing::Test {
protected:
    // The optional is dereferenced unchecked, so pass only names that map to a host path. The file
    // itself need not exist yet.
    std::filesystem::path host(const char* windowsName)
    {
        return *kv::platform::hostPathOf(std::string_view(windowsName));
    }
    kv::test::TempStateRoot m_root;
};

TEST_F(FileCallsTest, CopyWithFailIfExistsNeverReplacesAFile)
{
    writeTestFile(host("C:\\src\\a.ttf"), "font bytes");
    // This also creates C:\dst, which the copies below need as their target folder.
    writeTestFile(host("C:\\dst\\old.ttf"), "kept");
    ::chmod(host("C:\\src\\a.ttf").c_str(), 0640);

    EXPECT_TRUE(CopyFileA("C:\\src\\a.ttf", "C:\\dst\\a.ttf", TRUE));
    EXPECT_EQ(copiedContent(host("C:\\dst\\a.ttf")), "font bytes");
    // These three bits are the 0640 set on the source. A newly created file would usually get 0644
    // or 0600, so the mode must have come from the source.
    EXPECT_EQ(std::filesystem::status(host("C:\\dst\\a.ttf")).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);

    EXPECT_FALSE(CopyFileA("C:\\src\\a.ttf", "C:\\dst\\old.ttf", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(copiedContent(host("C:\\dst\\old.ttf")), "kept");

    // The same pair of names succeeds once the last argument is FALSE, which shows that the flag
    // alone caused the refusal above.
    EXPECT_TRUE(CopyFileA("C:\\src\\a.ttf", "C:\\dst\\old.ttf", FALSE));
    EXPECT_EQ(copiedContent(host("C:\\dst\\old.ttf")), "font bytes");

    // No temporary is left beside the copies.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(host("C:\\dst")))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST_F(FileCallsTest, CopyFailuresLeaveNothingBehind)
{
    writeTestFile(host("C:\\src\\a.ttf"), "x");
    // Each row breaks one thing: the source is missing, the source is a directory, the target
    // folder is missing, the target name holds a forbidden character, or the source name is null.
    const struct {
        const char* from;
        const char* to;
        LONG error;
    } cases[] = {
        {"C:\\src\\missing.ttf", "C:\\dst\\b.ttf", ERROR_FILE_NOT_FOUND},
        {"C:\\src", "C:\\dst\\b.ttf", ERROR_ACCESS_DENIED},  // a directory
        {"C:\\src\\a.ttf", "C:\\nowhere\\b.ttf", ERROR_FILE_NOT_FOUND},
        {"C:\\src\\a.ttf", "C:\\dst\\b|.ttf", ERROR_INVALID_NAME},
        {nullptr, "C:\\dst\\b.ttf", ERROR_INVALID_NAME},
    };
    // The target folder must exist so that the rows about the source fail for that reason alone,
    // and so that is_empty has a folder to look at. C:\nowhere stays missing on purpose.
    std::filesystem::create_directories(host("C:\\dst"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from ? c.from : "null");
        EXPECT_FALSE(CopyFileA(c.from, c.to, TRUE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    EXPECT_TRUE(std::filesystem::is_empty(host("C:\\dst")));
}

TEST_F(FileCallsTest, ReadOnlyFilesAreRefusedUntilMadeNormal)
{
    writeTestFile(host("C:\\dir\\f.ini"), "x");
    EXPECT_EQ(GetFileAttributesA("C:\\dir\\f.ini"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("C:\\dir"), FILE_ATTRIBUTE_DIRECTORY);
    // INVALID_FILE_ATTRIBUTES has all bits set, so compare the whole value before testing single
    // bits; otherwise a missing file would look hidden, read-only and a directory at once.
    EXPECT_EQ(GetFileAttributesA("C:\\dir\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(SetFileAttributesA("C:\\dir\\f.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA("C:\\dir\\f.ini"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // On the host, removing a file depends on the rights of its folder and not on the file's own
    // mode, so the refusal has to come from DeleteFileA looking at the attribute.
    EXPECT_FALSE(DeleteFileA("C:\\dir\\f.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(SetFileAttributesA("C:\\dir\\f.ini", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\dir\\f.ini"));
    EXPECT_FALSE(std::filesystem::exists(host("C:\\dir\\f.ini")));
    EXPECT_FALSE(DeleteFileA("C:\\dir\\f.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("C:\\dir"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::is_directory(host("C:\\dir")));
}

// The hidden attribute is kept with the file in either name form, beside
// read-only, for files and directories; the attributes that are not kept are
// accepted and dropped.
TEST_F(FileCallsTest, TheHiddenAttributeIsKeptWithTheFile)
{
    writeTestFile(host("C:\\dir\\f.ini"), "x");
    // Setting this value clears both kept attributes. It is read back for a file that has neither,
    // while a directory without them reads as FILE_ATTRIBUTE_DIRECTORY alone.
    constexpr DWORD kNormal = 0x80;
    // The order of the rows matters, as each starts from the state the row before left. The row
    // that sets only FILE_ATTRIBUTE_READONLY, for example, finds the file both read-only and
    // hidden and so shows that hidden is cleared.
    const struct {
        const char16_t* name;
        DWORD set, read;
    } cases[] = {
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN},
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        // A read-only hidden file is shown again, still read-only.
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {u"C:\\dir\\f.ini", kNormal, kNormal},
        {u"C:\\dir\\f.ini", FILE_ATTRIBUTE_SYSTEM, kNormal},
        {u"C:\\dir", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {u"C:\\dir", kNormal, FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_TRUE(SetFileAttributesW(c.name, c.set));
        EXPECT_EQ(GetFileAttributesW(c.name), c.read);
        // This looks at the file in every round, including those that change the directory, and
        // checks that both name forms agree on it.
        EXPECT_EQ(GetFileAttributesA("C:\\dir\\f.ini") & FILE_ATTRIBUTE_HIDDEN,
            GetFileAttributesW(u"C:\\dir\\f.ini") & FILE_ATTRIBUTE_HIDDEN);
    }

    // The attribute is on the file, not on its name: it moves with a rename
    // and a new file of the old name is not hidden.
    EXPECT_TRUE(SetFileAttributesA("C:\\dir\\f.ini", FILE_ATTRIBUTE_HIDDEN));
    // The rename goes through the host file system and not through a Windows call, so nothing but
    // the file itself can carry the attribute to the new name.
    std::filesystem::rename(host("C:\\dir\\f.ini"), host("C:\\dir\\g.ini"));
    writeTestFile(host("C:\\dir\\f.ini"), "y");
    EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\g.ini"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\f.ini"), kNormal);
    // A search reports the attributes of each file it finds.
    WIN32_FIND_DATAW found {};
    // The pattern is in capitals while both files have small letters, so the search has to ignore
    // case. The checks below also count on f.ini coming before g.ini.
    const HANDLE search = FindFirstFileW(u"C:\\dir\\*.INI", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(found.cFileName), u"f.ini");
    EXPECT_EQ(found.dwFileAttributes, kNormal);
    ASSERT_TRUE(FindNextFileW(search, &found));
    EXPECT_EQ(std::u16string(found.cFileName), u"g.ini");
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(FindClose(search));
    // A copy is hidden as its source is, read-only or not.
    for (DWORD attributes : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, kNormal}) {
        SCOPED_TRACE(attributes);
        EXPECT_TRUE(SetFileAttributesA("C:\\dir\\g.ini", attributes));
        EXPECT_TRUE(CopyFileA("C:\\dir\\g.ini", "C:\\dir\\h.ini", FALSE));
        EXPECT_EQ(GetFileAttributesA("C:\\dir\\h.ini"), attributes);
        // One round makes the copy read-only, and DeleteFileA would then refuse it. Clearing the
        // attributes first lets every round start without h.ini.
        EXPECT_TRUE(SetFileAttributesA("C:\\dir\\h.ini", kNormal));
        EXPECT_TRUE(DeleteFileA("C:\\dir\\h.ini"));
    }
    // This works without clearing anything because the last round left g.ini normal. With a
    // read-only round at the end of the list, the deletion would be refused.
    EXPECT_TRUE(DeleteFileA("C:\\dir\\g.ini"));

    EXPECT_FALSE(SetFileAttributesW(u"C:\\dir\\none", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\none"), INVALID_FILE_ATTRIBUTES);
    // A null name is reported as an invalid name, not as a missing file. The error read next
    // belongs to this call.
    EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
