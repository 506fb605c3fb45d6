/*
 * Reads the registry through CISReg, which opens a key from a root's name and a list of path
 * components and reports the outcome through the error pointer given to its constructor. The
 * fixture first fills a registry in a temporary state root with the plain API; the tests then list
 * subkeys or read values through the object. An object whose key could not be opened still answers
 * its calls, with FALSE.
 */
#include "platform/kvcommon/CISReg.h"

#include "platform/kvcommon/CISStringList.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CISRegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Ports\\Monitors\\Quill", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const char text[] = "LPT1:";
        // sizeof counts the terminating NUL, which belongs to REG_SZ data: 6 bytes for this text.
        ASSERT_EQ(
            RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
        DWORD number = 7;
        ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
        // Closed before the variable is reused for the second key, whose handle would overwrite
        // this one.
        RegCloseKey(key);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Ports\\Monitors\\Linkwarde", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static CISStringList pathOf(std::initializer_list<const char*> parts)
    {
        CISStringList path;
        for (const char* part : parts)
            path.Add(part);
        return path;
    }

    kv::test::TempStateRoot root;
};

}  // namespace

TEST_F(CISRegTest, ListsSubkeysOfAKeyGivenByPathComponents)
{
    // Starts as a failure, so success is seen only if the constructor stores it.
    LONG error = -1;
    CISStringList path = pathOf({"system", "Ports", "MONITORS"});
    CISReg reg(&error, "HKEY_LOCAL_MACHINE", &path);
    ASSERT_EQ(error, ERROR_SUCCESS);
    CISStringList subkeys;
    ASSERT_EQ(reg.Retrieve(&subkeys), TRUE);
    ASSERT_EQ(subkeys.Count(), 2);
    EXPECT_EQ(CSIsStringPresent(&subkeys, "Quill"), 1);
    EXPECT_EQ(CSIsStringPresent(&subkeys, "Linkwarde"), 1);
}

TEST_F(CISRegTest, ReadsValuesCutToTheBuffer)
{
    LONG error = -1;
    // A single component may hold several levels separated by backslashes.
    CISStringList path = pathOf({"SYSTEM\\Ports\\Monitors", "Quill"});
    CISReg reg(&error, "HKEY_LOCAL_MACHINE", &path);
    ASSERT_EQ(error, ERROR_SUCCESS);
    char buffer[16];
    DWORD type = 0;
    ASSERT_EQ(reg.Retrieve("port", buffer, sizeof buffer, &type), TRUE);
    EXPECT_STREQ(buffer, "LPT1:");
    EXPECT_EQ(type, REG_SZ);
    char small[4];
    // A string too long for the buffer still counts as a success: 4 bytes take LPT and the NUL.
    ASSERT_EQ(reg.Retrieve("Port", small, sizeof small, &type), TRUE);
    EXPECT_STREQ(small, "LPT");
    DWORD number = 0;
    // The buffer is exactly the DWORD's 4 bytes, so the number must arrive whole, with no byte
    // given up for a NUL.
    ASSERT_EQ(reg.Retrieve("Count", reinterpret_cast<char*>(&number), sizeof number, &type), TRUE);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(reg.Retrieve("Missing", buffer, sizeof buffer, &type), FALSE);
}

TEST_F(CISRegTest, MissingKeysAndUnknownRootsReportAnError)
{
    CISStringList missing = pathOf({"SOFTWARE", "Nobody"});
    const struct {
        const char* root;
        const CISStringList* path;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE", &missing},
        {"HKEY_CURRENT_USER", &missing},
        {"HKEY_USERS", &missing},
        {nullptr, &missing},
        {"HKEY_LOCAL_MACHINE", nullptr},
    };
    for (const auto& c : cases) {
        // The reverse of the tests above: starting at success shows that the constructor stores
        // the failure.
        LONG error = ERROR_SUCCESS;
        CISReg reg(&error, c.root, c.path);
        EXPECT_NE(error, ERROR_SUCCESS) << (c.root ? c.root : "null");
        CISStringList subkeys;
        EXPECT_EQ(reg.Retrieve(&subkeys), FALSE);
        char buffer[4];
        EXPECT_EQ(reg.Retrieve("x", buffer, sizeof buffer, nullptr), FALSE);
    }
}
