/*
 * Opens, writes, reads and closes files by Windows names and checks the outcome both through the
 * handles and on the host disk under a temporary root. One test follows a single file from its
 * creation to a read under another spelling; the other goes through the dispositions and their
 * errors. The last error is read directly after the call it belongs to.
 */
#include "platform/files/FileHandles.h"

#include "platform/win/Handles.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class FileHandlesTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
};

TEST_F(FileHandlesTest, WrittenBytesReadBackThroughWindowsNames)
{
    std::filesystem::create_directories(m_root.path() / "drives/c/Temp");
    HANDLE out =
        CreateFileA("C:\\Temp\\KVW1.htm", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out, "<html>", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    DWORD read = 0;
    char buffer[16] = {};
    EXPECT_FALSE(ReadFile(out, buffer, sizeof buffer, &read, nullptr));  // opened for writing only
    ASSERT_TRUE(CloseHandle(out));

    // Only the case of the name differs from the file made above, so CREATE_NEW can fail here only
    // if the lookup ignores case.
    EXPECT_EQ(
        CreateFileA("c:\\temp\\kvw1.htm", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

    HANDLE in = CreateFileW(u"c:\\temp\\kvw1.htm", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "<html>");
    // At the end of the file the call succeeds with a count of 0, so a reading loop has to test
    // the count as well as the result.
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);  // the end of the file
    ASSERT_TRUE(CloseHandle(in));
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FileHandlesTest, DispositionsAndFailures)
{
    std::filesystem::create_directories(m_root.path() / "devices");
    std::ofstream(m_root.path() / "devices/KVPIOVXD") << "old";

    HANDLE device = CreateFileA(
        "\\\\.\\KVPIOVXD", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    // The handle is valid although the last error is set: CREATE_ALWAYS reports in this way that
    // it emptied an existing file, here from 3 bytes to 0.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(std::filesystem::file_size(m_root.path() / "devices/KVPIOVXD"), 0u);
    ASSERT_TRUE(CloseHandle(device));
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "devices/KVPIOVXD"));

    // The first row relies on the device file having been deleted by the close above. Its folder
    // still exists, hence the file error, while C:\missing does not and gives the path error.
    const struct {
        const char* name;
        DWORD disposition;
        LONG error;
    } cases[] = {
        {"\\\\.\\KVPIOVXD", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\file", CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {"\\\\.\\..\\x", OPEN_EXISTING, ERROR_INVALID_NAME},
        {"C:\\..\\..\\x", OPEN_ALWAYS, ERROR_INVALID_NAME},
        {"C:\\x", 0, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateFileA(c.name, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(c.error));
    }
}

}  // namespace
