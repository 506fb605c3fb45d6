#include "platform/rw/RWFileJournal.h"

#include "platform/rw/RWFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using kv::test::fileBytes;
using kv::test::writeFileBytes;

class RWFileJournalTest : public ::testing::Test {
protected:
    // Changes two pages and the file's length inside an update.
    static void change(RWFile& file)
    {
        ASSERT_TRUE(file.beginUpdate());
        ASSERT_TRUE(file.SeekTo(10));
        ASSERT_TRUE(file.Write("changed", 7));
        ASSERT_TRUE(file.SeekTo(1500));
        ASSERT_TRUE(file.Write(std::string(600, 'z').data(), 600));
    }
    bool journalExists() const { return std::filesystem::exists(RWFileJournal::journalName(m_name)); }

    kv::test::TempStateRoot m_root;
    std::string m_name = (m_root.path() / "data.bin").string();
    std::string m_original = [] {
        std::string bytes;
        for (int i = 0; i < 1800; ++i)
            bytes.push_back(static_cast<char>('a' + i % 23));
        return bytes;
    }();
};

TEST_F(RWFileJournalTest, CommitKeepsTheChangesAndRemovesTheJournal)
{
    writeFileBytes(m_name, m_original);
    {
        RWFile file(m_name.c_str());
        change(file);
        EXPECT_TRUE(journalExists());
        ASSERT_TRUE(file.commitUpdate());
        EXPECT_FALSE(journalExists());
    }
    std::string expected = m_original;
    expected.replace(10, 7, "changed");
    expected.replace(1500, 300, std::string(300, 'z'));
    expected += std::string(300, 'z');
    EXPECT_EQ(fileBytes(m_name), expected);
}

TEST_F(RWFileJournalTest, RollbackAndRecoveryPutTheOriginalBack)
{
    writeFileBytes(m_name, m_original);
    {
        RWFile file(m_name.c_str());
        change(file);
        ASSERT_TRUE(file.rollbackUpdate());
        EXPECT_TRUE(file.Error());
    }
    EXPECT_EQ(fileBytes(m_name), m_original);
    EXPECT_FALSE(journalExists());

    // A writer that goes without committing leaves the journal; recovery
    // puts the original back, and a second recovery has nothing to do.
    {
        RWFile file(m_name.c_str());
        change(file);
    }
    EXPECT_TRUE(journalExists());
    EXPECT_NE(fileBytes(m_name), m_original);
    EXPECT_TRUE(RWFileJournal::recover(m_name));
    EXPECT_EQ(fileBytes(m_name), m_original);
    EXPECT_FALSE(journalExists());
    EXPECT_TRUE(RWFileJournal::recover(m_name));
}

TEST_F(RWFileJournalTest, JournalCutShortPutsBackWhatItHolds)
{
    writeFileBytes(m_name, m_original);
    {
        RWFile file(m_name.c_str());
        change(file);
    }
    const std::string journal = fileBytes(RWFileJournal::journalName(m_name));
    // Header (20 bytes), then records of 16 + page bytes: the first page,
    // the one at 1024 and the partial last one.
    ASSERT_EQ(journal.size(), 20u + 3 * 16 + 512 + 512 + (1800 - 3 * 512));
    const std::string changed = fileBytes(m_name);
    struct Cut {
        size_t length;
        std::string expected;
    };
    std::string firstPageBack = changed.substr(0, 1800);
    firstPageBack.replace(0, 512, m_original.substr(0, 512));
    const Cut cuts[] = {
        // In the header: the writer died before it changed anything.
        {10, changed},
        // In the first record: only the length goes back.
        {20 + 100, changed.substr(0, 1800)},
        {20 + 16 + 512, firstPageBack},
        {20 + 16 + 512 + 16 + 511, firstPageBack},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.length);
        writeFileBytes(m_name, changed);
        writeFileBytes(RWFileJournal::journalName(m_name), journal.substr(0, cut.length));
        EXPECT_TRUE(RWFileJournal::recover(m_name));
        EXPECT_EQ(fileBytes(m_name), cut.expected);
        EXPECT_FALSE(journalExists());
    }
}

TEST_F(RWFileJournalTest, NewFileMadeInsideAnUpdateGoesBackToEmpty)
{
    writeFileBytes(m_name, "");
    {
        RWFile file(m_name.c_str());
        ASSERT_TRUE(file.beginUpdate());
        ASSERT_TRUE(file.Write("header", 6));
    }
    EXPECT_TRUE(RWFileJournal::recover(m_name));
    EXPECT_EQ(fileBytes(m_name), "");
}

// A link at the journal's name is never followed: an update replaces it
// with a journal of its own and leaves the file it pointed to alone, and a
// recovery refuses to take a linked file's bytes for a journal.
TEST_F(RWFileJournalTest, ALinkAtTheJournalsNameIsNeverFollowed)
{
    const std::string other = (m_root.path() / "other.bin").string();
    const std::string journal = RWFileJournal::journalName(m_name);
    writeFileBytes(m_name, m_original);
    writeFileBytes(other, "kept");
    std::filesystem::create_symlink(other, journal);
    {
        RWFile file(m_name.c_str());
        change(file);
        EXPECT_FALSE(std::filesystem::is_symlink(journal));
        EXPECT_EQ(fileBytes(other), "kept");
    }
    ASSERT_TRUE(RWFileJournal::recover(m_name));
    EXPECT_EQ(fileBytes(m_name), m_original);

    // A journal of another file, linked in place of this one's.
    const std::string saved = (m_root.path() / "saved-journal").string();
    {
        RWFile file(m_name.c_str());
        change(file);
    }
    std::filesystem::rename(journal, saved);
    std::filesystem::create_symlink(saved, journal);
    const std::string changed = fileBytes(m_name);
    EXPECT_FALSE(RWFileJournal::recover(m_name));
    EXPECT_EQ(fileBytes(m_name), changed);
    EXPECT_TRUE(std::filesystem::is_symlink(journal));
}

}  // namespace
