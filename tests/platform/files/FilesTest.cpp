/*
 * Checks how Windows names become host paths, what the system calls report about directories,
 * names and version, and how temporary files are named and created. The temporary root decides
 * where drives, devices and network shares land. The computer name, user name, platform and
 * service pack are taken from environment variables, which belong to the whole process, so a test
 * that sets them removes them again at its end.
 */
#include "platform/files/PathMapping.h"
#include "platform/files/SystemInfo.h"
#include "platform/files/TempFiles.h"

#include "platform/host/HostConfig.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using kv::platform::HostConfig;
using kv::platform::hostPathOf;

TEST(PathMappingTest, WindowsNamesMapUnderTheRoot)
{
    kv::test::TempStateRoot root;
    const std::filesystem::path r = root.path();
    // A name without a drive but with a leading backslash goes to drive c. In \dir\.\sub\..\file
    // the single dot is dropped and the double dot cancels sub, which leaves drives/c/dir/file.
    // Relative names stay relative, and a host path starting with a slash passes unchanged.
    const struct {
        const char* name;
        std::filesystem::path host;
    } cases[] = {
        {"C:\\kvw12Ink.ini", r / "drives/c/kvw12Ink.ini"},
        {"d:/Fonts\\Arial.ttf", r / "drives/d/Fonts/Arial.ttf"},
        {"C:dir\\file", r / "drives/c/dir/file"},
        {"\\dir\\.\\sub\\..\\file", r / "drives/c/dir/file"},
        {"\\\\.\\KVPIOVXD", r / "devices/KVPIOVXD"},
        {"\\\\server\\share\\dir\\file.txt", r / "unc/server/share/dir/file.txt"},
        {"\\\\server\\share", r / "unc/server/share"},
        {"\\SystemRoot\\System32\\Spool\\Printers", HostConfig::spoolDirectory()},
        {"%SystemRoot%\\fonts", HostConfig::windowsDirectory() / "fonts"},
        {"\\SystemRoot", HostConfig::windowsDirectory()},
        {"dir\\file", "dir/file"},
        {"/tmp/host/path", "/tmp/host/path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hostPathOf(c.name), c.host);
    }
    EXPECT_EQ(hostPathOf(u"C:\\Café\\x"), r / "drives/c/Café/x");
}

TEST(PathMappingTest, UnsafeOrMalformedNamesAreRefused)
{
    kv::test::TempStateRoot root;
    // Double dots are refused once they climb above their starting point: in C:\dir\..\.. the
    // first cancels dir and the second would leave the drive. A share and \SystemRoot are such
    // limits too, and a device name has to be a single part.
    const char* refused[] = {
        "",
        "C:\\..\\..\\etc\\passwd",
        "C:\\dir\\..\\..",
        "..\\outside",
        "\\..\\x",
        "\\\\.\\",
        "\\\\.\\..",
        "\\\\.\\a\\b",
        "\\\\.\\a/b",
        "\\\\server",
        "\\\\server\\",
        "\\\\..\\share\\x",
        "\\\\server\\..\\x",
        "\\\\server\\share\\..\\..\\x",
        "\\SystemRoot\\..\\x",
        "C:\\file.txt:stream",
        "1:\\x",
        "C:\\a*b",
        "C:\\a?b",
        "C:\\a|b",
        "C:\\a\nb",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hostPathOf(name), std::nullopt);
    }
    // The length of 6 counts the NUL and the b after it. Without it the view would end at the NUL,
    // and the acceptable name C:\a would be tested instead.
    EXPECT_EQ(hostPathOf(std::u16string_view(u"C:\\a\0b", 6)), std::nullopt);
}

TEST(PathMappingTest, ExistingNamesMatchWithoutRegardToCase)
{
    kv::test::TempStateRoot root;
    std::filesystem::create_directories(root.path() / "drives/c/Program Files/KV");
    // The folders that exist take their spelling from the disk, while new.txt, which matches
    // nothing, keeps the spelling it was given.
    EXPECT_EQ(hostPathOf("c:\\PROGRAM FILES\\kv\\new.txt"), root.path() / "drives/c/Program Files/KV/new.txt");
    std::filesystem::create_directories(HostConfig::windowsDirectory());
    std::ofstream(HostConfig::windowsDirectory() / "win.ini");
    EXPECT_EQ(hostPathOf("%SystemRoot%\\WIN.INI"), HostConfig::windowsDirectory() / "win.ini");
}

TEST(SystemInfoTest, DirectoriesAndNamesFollowTheSizeProtocol)
{
    kv::test::TempStateRoot root;
    setenv("KV_HOST_COMPUTERNAME", "ALPHA", 1);
    setenv("KV_HOST_USERNAME", "carol", 1);

    std::string windows = HostConfig::windowsDirectory().string();
    char buffer[400];
    // A buffer that is too small yields the size needed including the NUL, whereas success yields
    // the length without it. A result below the buffer size therefore means success.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 2), windows.size() + 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), windows.size());
    EXPECT_EQ(std::string(buffer), windows);
    char16_t wide[400];
    // The call counts UTF-16 units and size() counts bytes, so the two agree as long as the path
    // is plain ASCII.
    EXPECT_EQ(GetSystemDirectoryW(wide, 400), HostConfig::systemDirectory().string().size());

    // ALPHA needs 6 characters with its NUL, so 3 is refused and size becomes 6. The next call
    // passes that 6 on and gets back 5, the length without the NUL.
    DWORD size = 3;
    EXPECT_FALSE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 6u);
    EXPECT_TRUE(GetComputerNameW(wide, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::u16string(wide), u"ALPHA");

    // Five is one short for carol and its NUL. This call differs from GetComputerName in its error
    // code and in counting the NUL on success too.
    size = 5;
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 6u);
    EXPECT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_EQ(size, 6u);  // with the NUL
    EXPECT_STREQ(buffer, "carol");

    unsetenv("KV_HOST_COMPUTERNAME");
    unsetenv("KV_HOST_USERNAME");
}

TEST(SystemInfoTest, VersionIsNt50)
{
    OSVERSIONINFOA info {};
    EXPECT_FALSE(GetVersionExA(&info));  // the size must be set
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_STREQ(info.szCSDVersion, "");
}

TEST(SystemInfoTest, AForced9xIdentityAndTheServicePackComeFromTheHostConfiguration)
{
    kv::test::TempStateRoot root;
    setenv("KV_HOST_PLATFORM", "9X", 1);
    setenv("KV_HOST_SERVICE_PACK", "Service Pack 4", 1);
    OSVERSIONINFOA info {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 4");

    // A text longer than the record's field is cut and stays terminated.
    setenv("KV_HOST_SERVICE_PACK", std::string(300, 'S').c_str(), 1);
    // Only the platform is reset, so the identity returns to NT while the long service pack text
    // still applies.
    unsetenv("KV_HOST_PLATFORM");
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // The field holds 128 characters, so 127 of the 300 remain beside the terminating NUL.
    EXPECT_EQ(std::string(info.szCSDVersion), std::string(127, 'S'));
    unsetenv("KV_HOST_SERVICE_PACK");
}

TEST(TempFilesTest, TempFileNamesAreCreatedExclusively)
{
    kv::test::TempStateRoot root;
    char dir[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, dir);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(dir[length - 1], '/');
    // The buffer is passed on as the folder below, so the test also relies on this short call
    // leaving its text alone.
    EXPECT_EQ(GetTempPathA(1, dir), length + 1);

    char first[MAX_PATH], second[MAX_PATH];
    // The number 0 asks for an unused name and creates the file. Only the first three letters of
    // the prefix go into the name.
    UINT a = GetTempFileNameA(dir, "KVWXYZ", 0, first);
    UINT b = GetTempFileNameA(dir, "KVWXYZ", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_STRNE(first, second);
    std::string name = std::filesystem::path(first).filename().string();
    EXPECT_EQ(name.substr(0, 3), "KVW");
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    struct stat info { };
    ASSERT_EQ(stat(first, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A given number only forms the name.
    char formed[MAX_PATH];
    // The number appears as capital hex digits and is returned unchanged. C:\Temp was not created
    // here, so forming the name does not need the folder.
    EXPECT_EQ(GetTempFileNameA("C:\\Temp", "KVW", 0x1A2B, formed), 0x1A2Bu);
    EXPECT_EQ(std::filesystem::path(formed), root.path() / "drives/c/Temp/KVW1A2B.tmp");
    EXPECT_FALSE(std::filesystem::exists(formed));

    char16_t wide[MAX_PATH];
    EXPECT_NE(GetTempFileNameW(u"\\SystemRoot\\System32", u"KVW", 0, wide), 0u);
}

TEST(TempFilesTest, BadDirectoriesAndLongNamesFail)
{
    kv::test::TempStateRoot root;
    char out[MAX_PATH];
    // C:\Temp does not exist in this test, so the invalid name error shows that the prefix is
    // checked before the folder is looked for. The last folder name has 303 characters, more than
    // MAX_PATH allows, and is reported as too long and not as missing.
    const struct {
        std::string dir;
        const char* prefix;
        LONG error;
    } cases[] = {
        {"C:\\..\\..", "KVW", ERROR_INVALID_NAME},
        {"C:\\Temp", "a/b", ERROR_INVALID_NAME},
        {(root.path() / "missing").string(), "KVW", ERROR_PATH_NOT_FOUND},
        {"C:\\" + std::string(300, 'd'), "KVW", ERROR_BUFFER_OVERFLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(GetTempFileNameA(c.dir.c_str(), c.prefix, 0, out), 0u);
        EXPECT_EQ(GetLastError(), DWORD(c.error));
    }
}

}  // namespace
