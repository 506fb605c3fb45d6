/*
 * Tests that the settings database file survives killed writers, concurrent writers and damage.
 * Child processes do the writing, while the parent reopens the file and compares it with values it
 * can recompute from the write number or writer number alone. The damage test patches single
 * fields of a good file image and expects opening to fail with a matching reason and without
 * touching the file. A database object is closed by leaving its scope, which happens before the
 * file's bytes are read or replaced.
 */
#include "engine/foundation/GSettingsDatabase.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

// With 20 values to a node, 30 entries cannot fit in one, so the tree has to grow beyond its root.
constexpr uint64_t kSettingsSlots = 30;

std::u16string settingsSlotName(uint64_t slot)
{
    // Slots 26 to 29 run past 'Z' into the characters '[' to '^'; the names remain distinct.
    return u"Slot" + std::u16string(1, static_cast<char16_t>(u'A' + slot));
}

// Write i goes to slot i % kSettingsSlots; its length varies so that blocks
// are freed, split and merged.
std::u16string settingsValue(uint64_t i)
{
    // Write 5 gives 186 times 'f' and then "#5"; write 6 gives 23 times 'g' and then "#6". Two
    // successive writes to one slot are 30 apart, which shifts the letter by 4, so the old and the
    // new value never look alike.
    return std::u16string(1 + (i * 37) % 200, static_cast<char16_t>(u'a' + i % 26)) + u"#" +
        std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
}

class GSettingsDatabaseCrashTest : public ::testing::Test {
protected:
    RWWString file() const { return RWWString(path().c_str(), RWWString::ascii); }
    std::string path() const { return (m_root.path() / "settings.db").string(); }
    kv::test::TempStateRoot m_root;
};

TEST_F(GSettingsDatabaseCrashTest, WriterKilledAnywhereCostsAtMostTheValueBeingWritten)
{
    uint64_t writes = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::filesystem::remove(path());
        std::mt19937 random(seed);
        // Writes 0 .. done - 1 are known to have been stored.
        uint64_t done = 0;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // A round resumes at the first write not known to be stored, so it repeats the write
            // that the previous kill left in doubt.
            const uint64_t start = done;
            // The child reports how many writes are stored: once open, those
            // it starts from, then one more after each write. It is killed a
            // few writes on, at a random moment of a write.
            const std::vector<uint32_t> stored = kv::test::runUntilKilled(
                [&](const kv::test::Reporter& report) {
                    GSettingsDatabase db(file());
                    // Returning without a report leaves the list of reports empty, which the
                    // parent's assertion then catches.
                    if (!db.isOpen()) return;
                    // Reporting before the first write gives the parent a valid count even if the
                    // kill comes during that write.
                    report(static_cast<uint32_t>(start));
                    for (uint64_t i = start;; ++i) {
                        if (db.setStringValue(settingsSlotName(i % kSettingsSlots), settingsValue(i)) != 1) return;
                        report(static_cast<uint32_t>(i + 1));
                    }
                },
                std::chrono::microseconds(random() % 6000), 1 + random() % 6);
            ASSERT_FALSE(stored.empty());
            done = stored.back();

            GSettingsDatabase db(file());
            ASSERT_TRUE(db.isOpen()) << db.lastError();
            // The write after the last one reported may or may not have
            // been stored; every other slot holds its last write.
            for (uint64_t slot = 0; slot < kSettingsSlots; ++slot) {
                SCOPED_TRACE(slot);
                const std::u16string value = db.stringValue(settingsSlotName(slot), u"(none)").data();
                std::u16string expected = u"(none)";
                // Finds the slot's last known write. With done = 65, slot 4 steps through 4, 34
                // and 64 and expects value 64. Slot 5 ends at 35, but may also hold value 65, the
                // write in doubt. A slot not yet written expects the default.
                for (uint64_t i = slot; i < done; i += kSettingsSlots)
                    expected = settingsValue(i);
                if (done % kSettingsSlots == slot && value == settingsValue(done)) continue;
                EXPECT_EQ(value, expected);
            }
        }
        writes += done;
    }
    // Guards against a run in which no write was ever confirmed and the checks above proved
    // nothing.
    EXPECT_GT(writes, 0u);
}

TEST_F(GSettingsDatabaseCrashTest, EightWritersAtOnceLoseNothing)
{
    constexpr int kWriters = 8;
    constexpr int kValues = 20;
    // Each child opens its own database object on the same file. A failed store makes the child
    // answer false, which fails the assertion.
    ASSERT_TRUE(kv::test::runInChildren(kWriters, [&](int writer) {
        GSettingsDatabase db(file());
        for (int i = 0; i < kValues; ++i) {
            const std::u16string name = u"W" + std::u16string(1, static_cast<char16_t>(u'0' + writer)) + u"-" +
                std::u16string(1, static_cast<char16_t>(u'A' + i));
            if (db.setStringValue(name, std::u16string(1 + (writer * 7 + i) % 50, u'x')) != 1) return false;
            // One value every writer changes.
            if (db.setDWordValue(u"Shared", static_cast<uint32_t>(writer)) != 1) return false;
        }
        return true;
    }));
    GSettingsDatabase db(file());
    ASSERT_TRUE(db.isOpen()) << db.lastError();
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int i = 0; i < kValues; ++i) {
            const std::u16string name = u"W" + std::u16string(1, static_cast<char16_t>(u'0' + writer)) + u"-" +
                std::u16string(1, static_cast<char16_t>(u'A' + i));
            EXPECT_EQ(db.stringValue(name, u"").data(), std::u16string(1 + (writer * 7 + i) % 50, u'x'));
        }
    }
    // Whichever writer came last leaves 0 to 7; the default 99 would expose a lost entry.
    EXPECT_LT(db.dWordValue(u"Shared", 99), static_cast<uint32_t>(kWriters));
}

// Offsets of the B-tree header and its root node in a database file.
uint32_t settingsWord(const std::string& bytes, size_t at)
{
    // Starts from the highest byte, so the file's words are read as little-endian: 04 01 00 00
    // gives 0x104. The cast to uint8_t keeps bytes above 0x7F from being sign-extended.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void putSettingsWord(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, kv::test::leWord(value)); }

TEST_F(GSettingsDatabaseCrashTest, DamagedFileIsRefusedWithTheReason)
{
    {
        GSettingsDatabase db(file());
        // Five entries fit in one node, so the root is a leaf and the offsets computed below
        // apply.
        for (char16_t c = u'a'; c <= u'e'; ++c)
            ASSERT_EQ(db.setStringValue(std::u16string(1, c), std::u16string(3, c)), 1);
    }
    const std::string good = kv::test::fileBytes(path());
    // The file's first word locates the header, and the header's first word locates the root node.
    const size_t header = settingsWord(good, 0);
    const size_t root = settingsWord(good, header);
    // A leaf root: count, 21 child links, 20 values, then 48-byte keys.
    const size_t values = root + 4 + 84;
    const size_t keys = values + 80;
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        const char* reason;
    };
    // Entries are sorted, so index 0 belongs to "a" and index 1 to "b". Swapping the first bytes
    // of their keys is enough to put "b" before "a". The true entry count is 5, which makes 4 a
    // mismatch.
    const Damage damages[] = {
        {"two keys share a block", [&](std::string& b) { putSettingsWord(b, values + 4, settingsWord(b, values)); },
            "blocks overlap"},
        {"keys swapped", [&](std::string& b) { std::swap(b[keys], b[keys + 48]); }, "keys out of order"},
        {"same key twice", [&](std::string& b) { b.replace(keys + 48, 48, b.substr(keys, 48)); }, "keys out of order"},
        {"entry count wrong", [&](std::string& b) { putSettingsWord(b, header + 12, 4); }, "entry count"},
        {"value inside a node", [&](std::string& b) { putSettingsWord(b, values, static_cast<uint32_t>(root + 8)); },
            "block"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Patching a fresh copy keeps the damages from adding up, so the reason reported belongs
        // to one change.
        std::string bytes = good;
        damage.apply(bytes);
        kv::test::writeFileBytes(path(), bytes);
        GSettingsDatabase db(file());
        EXPECT_FALSE(db.isOpen());
        EXPECT_NE(db.lastError().find(damage.reason), std::string::npos) << db.lastError();
        EXPECT_EQ(kv::test::fileBytes(path()), bytes);
    }
    // Putting the good bytes back shows that the damage alone caused the refusals.
    kv::test::writeFileBytes(path(), good);
    GSettingsDatabase db(file());
    EXPECT_TRUE(db.isOpen()) << db.lastError();
    EXPECT_EQ(db.stringValue(u"c", u"").data(), std::u16string(u"ccc"));
}

}  // namespace
