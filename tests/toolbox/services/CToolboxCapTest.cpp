/*
 * Checks the capability data that CToolboxCap and the free functions around it return for a
 * printer's real name. The helpers fetch an item by number, sizing the buffer first, and decode it
 * into words or event rows, which the tests compare with literal tables. Several expectations
 * describe the same data from different sides, so a change to the event table, for instance,
 * touches its size, the directory and the row tests together. The functions work on a shared
 * singleton, which the last test drops and has created again.
 */
#include "toolbox/services/CToolboxCap.h"

#include "platform/kvcommon/CISStringList.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kFamily = "KV Quillmark Q30/Q80";

// Asks for the size first and then reads with a buffer of exactly that size. The expectations do
// not stop the test, so after a failed read the caller still gets the zero-filled bytes.
std::vector<uint8_t> item(const char* realName, uint32_t number)
{
    uint32_t size = GetDataSize(realName, number);
    std::vector<uint8_t> bytes(size);
    uint32_t inOut = size;
    EXPECT_EQ(GetDataFromSPC(realName, number, bytes.data(), &inOut), 1);
    EXPECT_EQ(inOut, size);
    return bytes;
}

// Joins bytes in little-endian order, so 3F 06 00 00 becomes 0x63F; up to three leftover bytes are
// dropped. The top byte is cast before the shift because a value such as 0x90 moved up by 24 bits
// does not fit a signed int.
std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    return words;
}

std::vector<EventInfo> eventTable(const char* realName)
{
    std::vector<uint32_t> words = wordsOf(item(realName, eCapItem_EventTable));
    std::vector<EventInfo> rows;
    // A row is five words, or 20 bytes, so the 1560-byte item gives 78 rows. The words fill
    // EventInfo in the order its fields are declared.
    for (size_t i = 0; i + 5 <= words.size(); i += 5)
        rows.push_back({words[i], words[i + 1], words[i + 2], words[i + 3], words[i + 4]});
    return rows;
}

std::string stringItem(const char* realName, uint32_t number)
{
    // The buffer starts zeroed, so an item that writes nothing comes back as an empty string. The
    // call is expected to return 0 even for an unknown name, so only the text tells the two cases
    // apart.
    char buffer[256] = {};
    EXPECT_EQ(GetStrDataFromSPC(realName, number, buffer, sizeof buffer), 0);
    return buffer;
}

}  // namespace

TEST(CToolboxCapTest, ListsTheSupportedRealNamesInOrder)
{
    CISStringList names;
    ASSERT_EQ(GetAllSupportedRealnames(&names), 4);
    ASSERT_EQ(names.Count(), 4);
    // Positions in the list start at 1. The null call below shows that the count can be had
    // without a list.
    EXPECT_STREQ(names.Find(1), "KV Quillmark Q30/Q80");
    EXPECT_STREQ(names.Find(2), "KV Quillmark Q80 PCL 5C");
    EXPECT_STREQ(names.Find(3), "KV Quillmark Q80 PS");
    EXPECT_STREQ(names.Find(4), "KV Quillmark Q80 Colour");
    EXPECT_EQ(GetAllSupportedRealnames(nullptr), 4);
}

TEST(CToolboxCapTest, RealNamesShareTheirGroupIgnoringCase)
{
    CToolboxCap* cap = CToolboxCap::Instance();
    ASSERT_NE(cap, nullptr);
    for (const char* name : {"KV Quillmark Q30/Q80", "kv quillmark q80 ps", "KV QUILLMARK Q80 PCL 5C"})
        EXPECT_EQ(cap->GetPrinterBaseID(name), 10100u) << name;
    // The whole name has to match: this one is only the beginning of several supported names, and
    // it yields 0 just as null does.
    EXPECT_EQ(cap->GetPrinterBaseID("KV Quillmark Q80"), 0u);
    EXPECT_EQ(cap->GetPrinterBaseID(nullptr), 0u);
}

TEST(CToolboxCapTest, ModelStringsMapToTheFirstMatchingRealName)
{
    // The second model text begins the names at positions 2, 3 and 4, and the earliest is
    // expected. It does not occur in the first name, where Q80 follows "Q30/".
    const struct {
        const char* model;
        const char* realName;
    } cases[] = {
        {"KV QUILLMARK Q30", "KV Quillmark Q30/Q80"},
        {"kv quillmark q80", "KV Quillmark Q80 PCL 5C"},
    };
    for (const auto& c : cases) {
        char out[64] = {};
        EXPECT_EQ(GetRealnameFromModel(out, c.model), 1) << c.model;
        EXPECT_STREQ(out, c.realName);
    }
    // A failed lookup must leave the output alone, so the marker text has to survive all three
    // calls.
    char out[64] = "untouched";
    EXPECT_EQ(GetRealnameFromModel(out, "KV QUILLMARK Q90"), 0);
    EXPECT_EQ(GetRealnameFromModel(out, ""), 0);
    EXPECT_EQ(GetRealnameFromModel(out, nullptr), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST(CToolboxCapTest, AnUnknownRealNameHasNoData)
{
    uint32_t size = 77;
    uint8_t buffer[80];
    for (uint32_t number = 21; number <= 25; ++number) {
        EXPECT_EQ(GetDataSize("No Such Printer", number), 0u);
        EXPECT_EQ(GetDataFromSPC("No Such Printer", number, buffer, &size), 0);
    }
    // For an unknown name the size is left as it was. This differs from a known name with too
    // small a buffer, where the needed size is written back.
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(GetMibTypeFromSPC("No Such Printer"), 0u);
    EXPECT_EQ(stringItem("No Such Printer", eCapItem_FamilyName), "");
    EXPECT_EQ(LoadEventTableFromSPC(nullptr, nullptr, &size), 0);
}

TEST(CToolboxCapTest, ItemSizesAndTheSizeProbe)
{
    const struct {
        uint32_t number;
        uint32_t size;
    } sizes[] = {
        {21, 20},
        {22, 1560},
        {23, 80},
        {24, 28},
        {25, 8},
        {26, 0},
        {20, 0},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(GetDataSize(kFamily, s.number), s.size) << s.number;

    // A null buffer makes the call a size probe: it returns 0, as a failure does, but stores the
    // needed size.
    uint32_t size = 0;
    EXPECT_EQ(LoadEventTableFromSPC("KV Quillmark Q80 PS", nullptr, &size), 0);
    EXPECT_EQ(size, 1560u);
    // A buffer declared smaller than the item is refused, not overrun.
    std::vector<uint8_t> small(80);
    // On input this is the buffer's capacity, so it has to be set again after the probe left 1560
    // in it.
    size = 80;
    EXPECT_EQ(GetDataFromSPC(kFamily, eCapItem_EventTable, small.data(), &size), 0);
    EXPECT_EQ(size, 1560u);
    EXPECT_EQ(GetDataFromSPC(kFamily, eCapItem_EventTable, small.data(), nullptr), 0);
}

TEST(CToolboxCapTest, CapabilityRecordWords)
{
    // The twenty words make up the item's 80 bytes. The last one, 2048, is the MIB type that the
    // next check reads through another name of the same group.
    EXPECT_EQ(wordsOf(item(kFamily, eCapItem_CapabilityRecord)),
        (std::vector<uint32_t> {
            0x63F, 2, 163, 187, 0, 0, 0, 1536, 1729, 0, 0, 0, 2165, 1, 1, 5, 8, 2752, 10000, 2048}));
    EXPECT_EQ(GetMibTypeFromSPC("KV Quillmark Q80 PS"), 2048u);
}

TEST(CToolboxCapTest, DirectoryIconAndPictureTables)
{
    // Read as little-endian 16-bit pairs, this gives a count and a size for each of items 21 to
    // 25. The second pair is 78 and 0x0618 = 1560, the event rows and their total bytes, so it
    // must change along with the table.
    EXPECT_EQ(item(kFamily, eCapItem_Directory),
        (std::vector<uint8_t> {1, 0, 20, 0, 78, 0, 0x18, 0x06, 1, 0, 80, 0, 1, 0, 28, 0, 1, 0, 8, 0}));
    EXPECT_EQ(
        wordsOf(item(kFamily, eCapItem_TrayIcons)), (std::vector<uint32_t> {2161, 2162, 2163, 2164, 2165, 2166, 2165}));
    EXPECT_EQ(wordsOf(item(kFamily, eCapItem_ResultPictures)), (std::vector<uint32_t> {2752, 2767}));
}

TEST(CToolboxCapTest, EventTableGivenRows)
{
    std::vector<EventInfo> rows = eventTable(kFamily);
    ASSERT_EQ(rows.size(), 78u);
    std::map<uint32_t, std::array<uint32_t, 5>> byType;
    for (const EventInfo& r : rows)
        byType[r.EventType] = {r.EventType, r.Priority, r.Disposition, r.ErrorCode, r.Flags};
    const std::array<uint32_t, 5> given[] = {
        {2, 160, 3, 0x20000038, 1},
        {59, 120, 1, 0x10000090, 1},
        {83, 20, 3, 0x90000098, 1},
        {42, 0, 3, 0, 1},
        {139, 60, 1, 0x242387DB, 1},
    };
    // A type missing from the table makes operator[] insert a row of zeros, which differs from the
    // given row and so fails the check.
    for (const auto& g : given)
        EXPECT_EQ(byType[g[0]], g) << g[0];
}

TEST(CToolboxCapTest, EventTableOrderAndLimits)
{
    std::vector<EventInfo> rows = eventTable(kFamily);
    // The pieces add up to 11 + 16 + 26 + 8 + 17 = 78 types. The comparison is by position, so
    // moving a row fails just as removing one does.
    std::vector<uint32_t> expectedOrder = {2, 3, 36, 59, 60, 61, 62, 75, 76, 77, 78};
    for (uint32_t t = 83; t <= 98; ++t)
        expectedOrder.push_back(t);
    for (uint32_t t : {107, 108, 109, 110, 67, 68, 69, 70, 63, 64, 65, 66, 116, 79, 80, 81, 82, 132, 133, 134, 135, 14,
             58, 124, 4, 13})
        expectedOrder.push_back(t);
    for (uint32_t t = 21; t <= 28; ++t)
        expectedOrder.push_back(t);
    for (uint32_t t : {37, 41, 42, 56, 57, 112, 113, 111, 118, 119, 115, 120, 121, 130, 131, 138, 139})
        expectedOrder.push_back(t);
    std::vector<uint32_t> order;
    std::set<uint32_t> priorities;
    int askUser = 0, stays = 0;
    for (const EventInfo& r : rows) {
        SCOPED_TRACE(r.EventType);
        order.push_back(r.EventType);
        priorities.insert(r.Priority);
        askUser += r.Disposition == 3;
        stays += r.Disposition == 1;
        EXPECT_EQ(r.Flags, 1u);
        uint32_t category = r.ErrorCode >> 24;
        // The top byte is the category: 0x20000038 gives 0x20. Type 139 is exempt because its code
        // 0x242387DB gives 0x24, and a code of 0 has no category.
        if (r.EventType != 139 && r.ErrorCode != 0) {
            EXPECT_TRUE(std::set<uint32_t>({0x10, 0x20, 0x30, 0x80, 0x90, 0xB0}).count(category)) << category;
        }
    }
    EXPECT_EQ(order, expectedOrder);
    // 32 and 46 add up to 78, so together the two counts also prove that no row has another
    // disposition.
    EXPECT_EQ(askUser, 32);
    EXPECT_EQ(stays, 46);
    std::set<uint32_t> allowed = {75};
    for (uint32_t p = 0; p <= 170; p += 10)
        allowed.insert(p);
    // Equality works both ways: no row may use another priority, and each of these 19 values must
    // occur in at least one row.
    EXPECT_EQ(priorities, allowed);

    // Every shown event has its own alert topic.
    std::set<uint32_t> topics;
    for (const EventInfo& r : rows)
        if (r.ErrorCode != 0) {
            // The topic is the low 16 bits, such as 0x90 for 0x10000090. insert reports false for
            // a topic already seen, even if the categories differ.
            EXPECT_TRUE(topics.insert(r.ErrorCode & 0xFFFF).second) << r.EventType;
        }
}

TEST(CToolboxCapTest, StringItems)
{
    CToolboxCap* cap = CToolboxCap::Instance();
    char buffer[128] = {};
    EXPECT_EQ(cap->GetStrData(kFamily, eCapItem_FamilyName, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "KV Quillmark Q30/Q80");
    EXPECT_EQ(stringItem("KV Quillmark Q80 PS", eCapItem_ModelString), "KV QUILLMARK Q30");
    const struct {
        uint32_t number;
        const char* path;
    } urls[] = {
        {27, "/Q30-Q80/usage/sample.html"},
        {28, "/cgi-bin/Q30/usage/printusage.pl"},
        {30, "/Q30-Q80/driver/upgrade.asp"},
        {31, "/go/Q30_Q80reg"},
    };
    std::string host = stringItem(kFamily, eCapItem_WebHost);
    // An empty host would be found in any string, so without this check the search for it below
    // would prove nothing.
    EXPECT_FALSE(host.empty());
    for (const auto& u : urls) {
        std::string url = stringItem(kFamily, u.number);
        // This has to stop the test: with a shorter URL the unsigned subtraction below would wrap
        // around and substr would throw.
        ASSERT_GE(url.size(), std::string(u.path).size()) << u.number;
        EXPECT_EQ(url.substr(url.size() - std::string(u.path).size()), u.path);
    }
    EXPECT_NE(stringItem(kFamily, 31).find(host), std::string::npos);
    // Truncation still counts as success: four bytes hold three characters and the terminator.
    char small[4];
    EXPECT_EQ(GetStrDataFromSPC(kFamily, eCapItem_FamilyName, small, sizeof small), 0);
    EXPECT_STREQ(small, "KV ");
}

TEST(CToolboxCapTest, ExitInstanceDropsTheSingleton)
{
    CToolboxCap* first = CToolboxCap::Instance();
    ASSERT_NE(first, nullptr);
    CToolboxCap::ExitInstance();
    EXPECT_EQ(CToolboxCap::_instance, nullptr);
    // No explicit Instance() call is made here. The lookup itself must create the object again and
    // still find the same data.
    EXPECT_EQ(GetMibTypeFromSPC(kFamily), 2048u);
    EXPECT_NE(CToolboxCap::_instance, nullptr);
}
