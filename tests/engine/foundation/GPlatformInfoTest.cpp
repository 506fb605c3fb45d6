/*
 * Checks how GPlatformInfo packs, orders and groups platform descriptions, and how detect() fills
 * one from the registry. The detection tests depend on TempStateRoot: it supplies the registry
 * state that setProductType() and detect() both use, so it has to be constructed before either is
 * called. detect() answers 1 on success and 0 on failure, and on failure the object keeps its
 * former contents.
 */
#include "engine/foundation/GPlatformInfo.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GPlatformInfoTest, OrdersByCodeThenVersionThenBuild)
{
    // The five-argument form takes code, major, minor, high build and low build; the
    // three-argument form takes the packed words. So 4.0 build 1381 equals version 0x40000 with
    // build 1381.
    const GPlatformInfo nt4(6, 4, 0, 0, 1381);
    const GPlatformInfo nt5(6, 5, 0, 0, 0);
    const GPlatformInfo win9x(5, 4, 0, 0, 2000);
    EXPECT_LT(nt4, nt5);
    // The code outranks the build: code 6 with build 1381 sorts above code 5 with build 2000.
    EXPECT_GT(nt4, win9x);
    EXPECT_LE(nt4, nt4);
    EXPECT_NE(nt4, nt5);
    EXPECT_EQ(nt4, GPlatformInfo(6, 0x40000, 1381));
    EXPECT_LT(GPlatformInfo(-1, 9, 9), GPlatformInfo());  // the code compares signed
}

TEST(GPlatformInfoTest, SplitsVersionAndBuild)
{
    // Major and high build go in the upper 16 bits: 5.1 becomes 0x50001, and 0x12 with 0x3456
    // becomes 0x123456.
    const GPlatformInfo info(7, 5, 1, 0x12, 0x3456);
    EXPECT_EQ(info.version(), 0x50001u);
    EXPECT_EQ(info.build(), 0x123456u);
    EXPECT_EQ(info.majorVersion(), 5);
    EXPECT_EQ(info.minorVersion(), 1);
    EXPECT_EQ(info.buildHigh(), 0x12);
    EXPECT_EQ(info.buildLow(), 0x3456);
    EXPECT_TRUE(info.isCode(7));
}

TEST(GPlatformInfoTest, MapsCodesToFamilies)
{
    // Codes outside 1 to 10 fall back to family 0; 11 and -1 probe both ends.
    const struct {
        int32_t code;
        int32_t family;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 4}, {7, 4}, {8, 4}, {9, 5}, {10, 6}, {11, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GPlatformInfo(c.code, 0, 0).family(), c.family);
    }
    EXPECT_TRUE(GPlatformInfo(6, 0, 0).sameFamily(GPlatformInfo(8, 0, 0)));
    EXPECT_FALSE(GPlatformInfo(5, 0, 0).sameFamily(GPlatformInfo(6, 0, 0)));
}

// Stores the machine's product type as the registry keeps it.
void setProductType(const char* type)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, nullptr,
                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The stored length counts the terminating NUL, so "WinNT" is written as 6 bytes.
    ASSERT_EQ(RegSetValueExA(key, "ProductType", 0, REG_SZ, reinterpret_cast<const BYTE*>(type),
                  static_cast<DWORD>(std::strlen(type) + 1)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(GPlatformInfoTest, DetectsTheNTProductType)
{
    const struct {
        const char* productType;
        // Only "WinNT", in either case, gives code 6; another string, even an empty one, gives
        // code 7.
        int32_t code;
    } cases[] = {{"WinNT", 6}, {"winnt", 6}, {"ServerNT", 7}, {"LanmanNT", 7}, {"", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productType);
        kv::test::TempStateRoot root;
        setProductType(c.productType);
        GPlatformInfo info;
        ASSERT_EQ(info.detect(), 1);
        EXPECT_EQ(info.code(), c.code);
        EXPECT_EQ(info.version(), 0x50000u);  // the host reports NT 5.0
        EXPECT_EQ(info.build(), 2195u);
        EXPECT_EQ(info.family(), 4);
    }
}

// A fresh state root used to hold no product type, so detection failed with an
// all-zero description.
TEST(GPlatformInfoTest, AFreshStateRootIsAnNT50Workstation)
{
    kv::test::TempStateRoot root;
    GPlatformInfo info;
    ASSERT_EQ(info.detect(), 1);
    EXPECT_EQ(info, GPlatformInfo(6, 5, 0, 0, 2195));
}

TEST(GPlatformInfoTest, DetectionFailsWithoutAProductTypeAndChangesNothing)
{
    kv::test::TempStateRoot root;
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions"), ERROR_SUCCESS);
    // Starting from a filled description tells "left alone" apart from "cleared to zero".
    GPlatformInfo info(5, 4, 0, 0, 2000);
    EXPECT_EQ(info.detect(), 0);
    EXPECT_EQ(info, GPlatformInfo(5, 4, 0, 0, 2000));
}

}  // namespace
