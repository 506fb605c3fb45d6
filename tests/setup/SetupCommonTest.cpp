/*
 * Pins down the edge cases of platform detection, path joining, name checks, bounded copying and
 * device ID matching. Where several inputs share one rule, the test loops over them with EXPECT
 * checks and puts the current input in the failure text, so one bad case does not hide the next.
 * The platform override is an object that unsets itself when its test ends.
 */
#include "setup/SetupCommon.h"

#include "setup/DeviceId.h"
#include "tests/setup/SetupTestSupport.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using namespace kv::setup;

TEST(SetupCommonTest, PlatformKindFollowsTheHostIdentity)
{
    TempStateRoot root;
    EXPECT_EQ(PlatformKind(), ePlatform_NT);
    EXPECT_TRUE(IsNT5OrLater());
    // The same process has already asked for the platform, so an answer cached from the first call
    // would fail the checks below.
    HostSetting forced("PLATFORM", "9x");
    EXPECT_EQ(PlatformKind(), ePlatform_9x);
    EXPECT_FALSE(IsNT5OrLater());
}

TEST(SetupCommonTest, AppendPathPutsExactlyOneSeparatorBetweenTheParts)
{
    // A separator already present is kept as it is, and only a missing one is added, as '/'. When
    // both parts bring one, a single one remains. An empty first part still gets a separator, so
    // "" and "drivers" give "/drivers".
    const struct {
        const char* first;
        const char* second;
        const char* joined;
    } cases[] = {
        {"C:\\KV", "kvsetup.inf", "C:\\KV/kvsetup.inf"},
        {"C:\\KV\\", "kvsetup.inf", "C:\\KV\\kvsetup.inf"},
        {"C:\\KV", "\\kvsetup.inf", "C:\\KV\\kvsetup.inf"},
        {"C:\\KV\\", "\\kvsetup.inf", "C:\\KV\\kvsetup.inf"},
        {"/state/kv/", "/drivers", "/state/kv/drivers"},
        {"", "drivers", "/drivers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(AppendPath(c.first, c.second), c.joined);
    }
}

TEST(SetupCommonTest, CallerNamesThatWouldBreakKeysOrValuesAreRefused)
{
    TempStateRoot root;
    // MAX_PATH characters leave no room for a terminator in a buffer of MAX_PATH, so this length
    // is refused for both kinds of name.
    std::string longName(MAX_PATH, 'P');
    for (const char* name : {"Office", "KV Quillmark Q30 (2)", "Büro"})
        EXPECT_TRUE(IsValidPrinterName(name)) << name;
    for (const char* name : {"", "Office,2", "\\\\server\\printer", "Office\n[windows]", longName.c_str()})
        EXPECT_FALSE(IsValidPrinterName(name)) << name;
    EXPECT_FALSE(IsValidPrinterName(nullptr));
    for (const char* port : {"LPT1:", "\\\\server\\queue", "IP_10.0.0.7"})
        EXPECT_TRUE(IsValidPortName(port)) << port;
    for (const char* port : {"", "LPT1:,LPT2:", "device=evil", "LPT1:\r\n", longName.c_str()})
        EXPECT_FALSE(IsValidPortName(port)) << port;
}

TEST(SetupCommonTest, CopiesOnlyWhatFitsWithItsTerminator)
{
    // "LPT1:" needs six bytes with its terminator. A size of 5 must therefore fail and leave the
    // old text whole, not cut short.
    char buffer[6] = "xxxxx";
    EXPECT_FALSE(CopyOut("LPT1:", buffer, 5));
    EXPECT_STREQ(buffer, "xxxxx");
    EXPECT_TRUE(CopyOut("LPT1:", buffer, 6));
    EXPECT_STREQ(buffer, "LPT1:");
    EXPECT_FALSE(CopyOut("", nullptr, 6));
}

TEST(DeviceIdTest, FindsTheModelFieldInAnyLetterCase)
{
    const struct {
        // A std::string, because the last ID starts with a NUL byte that would end a C string at
        // once. Its length of 35 is two leading bytes plus 33 characters of text.
        std::string id;
        const char* model;
        bool names;
    } cases[] = {
        {"MFG:Korvane;MDL:KV Quillmark Q30;CMD:PCL3,PJL;", "KV Quillmark Q30", true},
        {"mfg:Korvane;mdl:kv quillmark q30;", "KV QUILLMARK Q30", true},
        {"MDL:KV Quillmark Q30", "kv quillmark q30", true},  // the last field needs no ';'
        {"MFG:Korvane;MDL:KV Quillmark Q80;", "KV Quillmark Q30", false},
        {"MFG:Korvane;MDL:KV Quillmark Q30 ;", "KV Quillmark Q30", false},
        {"MFG:Korvane;MODEL:KV Quillmark Q30;", "KV Quillmark Q30", false},
        {"MFG:Korvane; MDL:KV Quillmark Q30;", "KV Quillmark Q30", false},
        {"MDL:;", "", true},
        {"MDL", "", false},
        {"", "", false},
        {std::string("\0\x2b"
                     "MFG:Korvane;MDL:KV Quillmark Q30;",
             35),
            "KV Quillmark Q30", true},
    };
    TempStateRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DeviceIdNamesModel(c.id, c.model), c.names);
    }
}

}  // namespace
}  // namespace kv::test
