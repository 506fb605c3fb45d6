/*
 * Pins down the key format, value handling and store interface of GSettingsDatabase. Entries are
 * found by a 48-byte key made from either a name or a number, and the two kinds do not collide.
 * Setters answer 1 or 0; the getters for words and strings fall back to the caller's default when
 * an entry is missing or of another kind. Loaded objects belong to the caller, hence the
 * unique_ptr around them.
 */
#include "engine/foundation/GSettingsDatabase.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GBinaryData.h"
#include "engine/foundation/GPersistableLong.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GSettingsDatabaseTest : public ::testing::Test {
protected:
    RWWString file() const { return RWWString((m_root.path() / "settings.db").string().c_str(), RWWString::ascii); }
    kv::test::TempStateRoot m_root;
};

TEST_F(GSettingsDatabaseTest, KeysAreFortyEightRawBytes)
{
    std::string name(48, '\0');
    // A name is stored as UTF-16 with the low byte first and padded with zeros. The explicit
    // length 6 is needed because the literal contains NULs.
    name.replace(0, 6, std::string("A\0b\0\xe9\0", 6));
    EXPECT_EQ(GSettingsDatabase::nameKey(RWWString(u"Ab\u00e9")), name);
    std::string number(48, '\0');
    // A number is stored as its decimal digits, one byte per character, unlike the two bytes per
    // character of a name.
    number.replace(0, 4, "-353");
    EXPECT_EQ(GSettingsDatabase::numberKey(-353), number);
    // 24 characters fill the key with no terminator.
    EXPECT_EQ(GSettingsDatabase::nameKey(RWWString(std::u16string(30, u'x'))),
        GSettingsDatabase::nameKey(RWWString(std::u16string(24, u'x'))));
}

TEST_F(GSettingsDatabaseTest, ValuesRoundTripAndSurviveAReopen)
{
    {
        GSettingsDatabase db(file());
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(db.setDWordValue(u"Copies", 3), 1);
        EXPECT_EQ(db.setDWordValue(u"Copies", 4), 1);
        EXPECT_EQ(db.setStringValue(u"Owner", u"Ren\u00e9"), 1);
        const uint8_t bytes[] = {1, 2, 3, 4, 5};
        EXPECT_EQ(db.setBinaryValue(u"Blob", bytes, 5), 1);
        const GPersistableLong byNumber(7);
        const GPersistableLong byName(8);
        // Number 353 and name "353" are separate entries: the digits are followed directly by one
        // another in the first key and by zero bytes in the second.
        EXPECT_EQ(db.storeObjectByNumber(353, &byNumber), 1);
        EXPECT_EQ(db.storeObject(u"353", &byName), 1);
    }
    // The first object has left its scope, so these reads come from the file.
    GSettingsDatabase db(file());
    EXPECT_EQ(db.dWordValue(u"Copies", 0), 4u);
    EXPECT_EQ(db.dWordValue(u"Missing", 9), 9u);
    EXPECT_EQ(db.stringValue(u"Owner", u"").data(), std::u16string(u"Ren\u00e9"));
    // A word is not converted to text; asking for it as a string gives the default.
    EXPECT_EQ(db.stringValue(u"Copies", u"none").data(), std::u16string(u"none"));
    uint32_t total = 0;
    uint8_t small[4] = {};
    // Five bytes do not fit in four: the call fails and copies nothing, but total still tells the
    // size needed.
    EXPECT_EQ(db.binaryValue(u"Blob", small, 4, total), 0);
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(small[0], 0);
    uint8_t big[8] = {};
    EXPECT_EQ(db.binaryValue(u"Blob", big, 8, total), 1);
    EXPECT_EQ(big[4], 5);
    std::unique_ptr<MPersistentObject> a(db.loadObjectByNumber(353));
    std::unique_ptr<MPersistentObject> b(db.loadObject(u"353"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<GPersistableLong&>(*a).value(), 7);
    EXPECT_EQ(static_cast<GPersistableLong&>(*b).value(), 8);
    // Names sharing their first 24 characters share a value.
    EXPECT_EQ(db.setDWordValue(RWWString(std::u16string(24, u'n') + u"one"), 1), 1);
    EXPECT_EQ(db.dWordValue(RWWString(std::u16string(24, u'n') + u"two"), 0), 1u);
}

TEST_F(GSettingsDatabaseTest, ClosedDatabaseAnswersDefaults)
{
    // Without an open file, setters answer 0 and getters give the default or null, so callers need
    // no check of their own. A failed open() leaves the object in this same state.
    GSettingsDatabase db;
    EXPECT_EQ(db.setDWordValue(u"x", 1), 0);
    EXPECT_EQ(db.dWordValue(u"x", 5), 5u);
    EXPECT_EQ(db.loadObject(u"x"), nullptr);
    EXPECT_EQ(db.open(RWWString("/nonexistent-dir/settings.db", RWWString::ascii)), 0);
    EXPECT_FALSE(db.isOpen());
}

// Engine code holds any settings store through the base; the database
// answers there as it does directly.
TEST_F(GSettingsDatabaseTest, ServesAsASettingsStore)
{
    std::unique_ptr<GSettingsStore> store = std::make_unique<GSettingsDatabase>(file());
    EXPECT_EQ(store->setDWordValue(u"Copies", 2), 1);
    EXPECT_EQ(store->setStringValue(u"Owner", u"Ana"), 1);
    const uint8_t bytes[] = {9, 8, 7};
    EXPECT_EQ(store->setBinaryValue(u"Blob", bytes, 3), 1);
    const GPersistableLong object(-5);
    EXPECT_EQ(store->storeObjectByNumber(-5, &object), 1);
    // A null object is refused with 0 rather than stored as an empty entry.
    EXPECT_EQ(store->storeObject(u"Obj", nullptr), 0);

    EXPECT_EQ(store->dWordValue(u"Copies", 0), 2u);
    EXPECT_EQ(store->stringValue(u"Owner", u"").data(), std::u16string(u"Ana"));
    // The string's block holds its characters and a terminating NUL.
    std::unique_ptr<MPersistentObject> raw(store->loadObject(u"Owner"));
    // A string entry loads as plain binary data. "Ana" takes 8 bytes: three characters and the
    // NUL, two bytes each.
    ASSERT_TRUE(raw && raw->isA() == ClassID::GBinaryData);
    const auto& data = static_cast<const GBinaryData&>(*raw);
    EXPECT_EQ(std::vector<uint8_t>(data.data(), data.data() + data.length()),
        (std::vector<uint8_t> {'A', 0, 'n', 0, 'a', 0, 0, 0}));

    // Without a buffer the size is reported; a short buffer gets nothing.
    uint32_t total = 0;
    // A null buffer of size 0 is a size query and counts as success, unlike a real buffer that is
    // too short.
    EXPECT_EQ(store->binaryValue(u"Blob", nullptr, 0, total), 1);
    EXPECT_EQ(total, 3u);
    uint8_t buffer[3] = {};
    EXPECT_EQ(store->binaryValue(u"Blob", buffer, 2, total), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(store->binaryValue(u"Blob", buffer, 3, total), 1);
    EXPECT_EQ(buffer[2], 7);
    // A total of 0 separates "not a binary value" from "buffer too small", which reports the real
    // size.
    EXPECT_EQ(store->binaryValue(u"Copies", buffer, 3, total), 0);
    EXPECT_EQ(total, 0u);

    std::unique_ptr<MPersistentObject> byNumber(store->loadObjectByNumber(-5));
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(static_cast<GPersistableLong&>(*byNumber).value(), -5);
    // The object stored under number -5 cannot be reached through the name "-5".
    EXPECT_EQ(store->loadObject(u"-5"), nullptr);
}

}  // namespace
