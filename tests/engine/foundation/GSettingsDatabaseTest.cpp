#include "engine/foundation/GSettingsDatabase.h"

#include "engine/foundation/GPersistableLong.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GSettingsDatabaseTest : public ::testing::Test {
protected:
    RWWString file() const { return RWWString((m_root.path() / "settings.db").string().c_str(), RWWString::ascii); }
    kv::test::TempStateRoot m_root;
};

TEST_F(GSettingsDatabaseTest, KeysAreFortyEightRawBytes) {
    std::string name(48, '\0');
    name.replace(0, 6, std::string("A\0b\0\xe9\0", 6));
    EXPECT_EQ(GSettingsDatabase::nameKey(RWWString(u"Ab\u00e9")), name);
    std::string number(48, '\0');
    number.replace(0, 4, "-353");
    EXPECT_EQ(GSettingsDatabase::numberKey(-353), number);
    // 24 characters fill the key with no terminator.
    EXPECT_EQ(GSettingsDatabase::nameKey(RWWString(std::u16string(30, u'x'))), GSettingsDatabase::nameKey(RWWString(std::u16string(24, u'x'))));
}

TEST_F(GSettingsDatabaseTest, ValuesRoundTripAndSurviveAReopen) {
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
        EXPECT_EQ(db.storeObjectByNumber(353, &byNumber), 1);
        EXPECT_EQ(db.storeObject(u"353", &byName), 1);
    }
    GSettingsDatabase db(file());
    EXPECT_EQ(db.dWordValue(u"Copies", 0), 4u);
    EXPECT_EQ(db.dWordValue(u"Missing", 9), 9u);
    EXPECT_EQ(db.stringValue(u"Owner", u"").data(), std::u16string(u"Ren\u00e9"));
    EXPECT_EQ(db.stringValue(u"Copies", u"none").data(), std::u16string(u"none"));
    uint32_t total = 0;
    uint8_t small[4] = {};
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

TEST_F(GSettingsDatabaseTest, ClosedDatabaseAnswersDefaults) {
    GSettingsDatabase db;
    EXPECT_EQ(db.setDWordValue(u"x", 1), 0);
    EXPECT_EQ(db.dWordValue(u"x", 5), 5u);
    EXPECT_EQ(db.loadObject(u"x"), nullptr);
    EXPECT_EQ(db.open(RWWString("/nonexistent-dir/settings.db", RWWString::ascii)), 0);
    EXPECT_FALSE(db.isOpen());
}

}  // namespace
