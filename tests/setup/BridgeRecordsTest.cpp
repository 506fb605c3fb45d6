// The records and tables of the web-update and network-install bridges.
#include "setup/BridgeRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv::setup {
namespace {

TEST(BridgeRecordsTest, AQueryRecordHasItsFieldsAtTheirOffsets)
{
    DriverQuery query;
    query.osCode = 4;
    query.language = 0x0409;
    query.textA = "Quill Q80";
    query.textB = std::string(60, 'b');  // cut to 49 bytes and terminated
    query.value = -2;
    query.version = 2.1;
    DriverQueryRecord record = EncodeDriverQuery(query);
    ASSERT_EQ(record.size(), 1168u);
    // The system code takes four bytes and the language two, low byte first, so 0x0409 is stored
    // as 09 04. The first text follows at byte 6 without a gap.
    EXPECT_EQ(
        std::vector<uint8_t>(record.begin(), record.begin() + 6), (std::vector<uint8_t> {4, 0, 0, 0, 0x09, 0x04}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 6)), "Quill Q80");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 262)), std::string(49, 'b'));
    // The second text has the 50 bytes from 262 to 311, and the last is kept for the NUL.
    EXPECT_EQ(record[262 + 49], 0);
    // The value -2 fills four bytes, and four zero bytes after it bring the double to offset 320,
    // a multiple of eight.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 312, record.begin() + 320),
        (std::vector<uint8_t> {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    double version = 0;
    std::memcpy(&version, record.data() + 320, sizeof version);  // little-endian host
    EXPECT_EQ(version, 2.1);
    for (size_t i = 328; i < record.size(); ++i)
        ASSERT_EQ(record[i], 0) << i;

    DriverQuery back = DecodeDriverQuery(record.data());
    EXPECT_EQ(back.osCode, 4);
    EXPECT_EQ(back.language, 0x0409);
    EXPECT_EQ(back.textA, "Quill Q80");
    EXPECT_EQ(back.textB, std::string(49, 'b'));
    EXPECT_EQ(back.value, -2);
    EXPECT_EQ(back.version, 2.1);
}

TEST(BridgeRecordsTest, CommaListsSystemNamesAndLanguages)
{
    // A comma ends an item, so "3.0" without one is dropped and ",," holds two empty items. The
    // second argument caps the number of items.
    EXPECT_EQ(SplitCommaList("2.1,3.0,", 8), (std::vector<std::string> {"2.1", "3.0"}));
    EXPECT_EQ(SplitCommaList("2.1,3.0", 8), (std::vector<std::string> {"2.1"}));
    EXPECT_EQ(SplitCommaList("a,b,c,", 2), (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(SplitCommaList(",,", 8), (std::vector<std::string> {"", ""}));
    EXPECT_TRUE(SplitCommaList("", 8).empty());

    const struct {
        const char* name;
        int32_t code;
    } systems[] = {{"WINNT4", 1}, {"win2000", 4}, {"Win9X", 3}, {"WinXP", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& s : systems)
        EXPECT_EQ(OsCodeFromName(s.name), s.code) << (s.name ? s.name : "null");

    // The primary language, the low ten bits, is often enough: 1033 and 9 both give 3. Chinese
    // needs the whole id, as 1028 gives 18 but 2052 gives 15. Ids without an entry get 21.
    const struct {
        uint32_t id;
        int32_t index;
    } languages[] = {{3082, 16}, {1028, 18}, {1038, 21}, {9, 3}, {1033, 3}, {4, 15}, {2052, 15}, {1055, 20}, {7, 6},
        {1041, 9}, {0, 21}, {0xFFFFFFFF, 21}};
    for (const auto& l : languages)
        EXPECT_EQ(LanguageIndexFromLangId(l.id), l.index) << l.id;
}

}  // namespace
}  // namespace kv::setup
