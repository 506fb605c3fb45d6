/*
 * Exercises a per-user store of words, double words and strings that lives in one settings file
 * under the state root. Retrieve-or-store calls return the stored value, or keep the caller's
 * value as the default, so the cases pass a default that differs from the stored value to tell the
 * two apart. Several cases open a second store on the same file to show that values outlast the
 * object that wrote them.
 */
#include "platform/kvcommon/PerCIS.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

class PerToolboxTest : public ::testing::Test {
protected:
    // The user name selects the file, so it has to be set before a case constructs its store.
    void SetUp() override { setenv("KV_HOST_USERNAME", "alice", 1); }
    void TearDown() override { unsetenv("KV_HOST_USERNAME"); }

    // Must match the path the store works out for "alice", because one case writes this file
    // before a store reads it.
    std::filesystem::path storeFile() const { return m_root.path() / "kvcommon" / "toolbox" / "alice.settings"; }

    kv::test::TempStateRoot m_root;
};

}  // namespace

TEST_F(PerToolboxTest, AnAbsentWordIsStoredFromTheDefaultAndReadBackLater)
{
    // Starts as neither success nor a real answer, so the check below proves that the constructor
    // wrote it.
    LONG error = -1;
    {
        PerToolbox store(&error);
        ASSERT_EQ(error, ERROR_SUCCESS);
        WORD value = 42;
        ASSERT_EQ(store.RetrieveOrStoreWord("Time Out", &value), TRUE);
        EXPECT_EQ(value, 42);
    }
    PerToolbox again(&error);
    // A default other than 42, so reading 42 shows that the value came from the file and that
    // names match whatever their case.
    WORD value = 7;
    ASSERT_EQ(again.RetrieveOrStoreWord("time out", &value), TRUE);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(again.StoreWord("TIME OUT", 9), TRUE);
    ASSERT_EQ(again.RetrieveOrStoreWord("Time Out", &value), TRUE);
    EXPECT_EQ(value, 9);
}

TEST_F(PerToolboxTest, WordsDoubleWordsAndStringsAreKeptApart)
{
    LONG error = -1;
    PerToolbox store(&error);
    ASSERT_EQ(store.StoreDWord("x", 0x12345678u), TRUE);
    DWORD dword = 0;
    ASSERT_EQ(store.RetrieveOrStoreDWord("x", &dword), TRUE);
    EXPECT_EQ(dword, 0x12345678u);

    // A name that holds another kind of value gets the default.
    WORD word = 5;
    ASSERT_EQ(store.RetrieveOrStoreWord("x", &word), TRUE);
    EXPECT_EQ(word, 5);

    char buffer[8] = "garbage";
    EXPECT_EQ(store.RetrieveStr("x", buffer, sizeof buffer), FALSE);
    EXPECT_STREQ(buffer, "");
}

TEST_F(PerToolboxTest, StringsSurviveSpecialCharactersAndAreCutToTheBuffer)
{
    LONG error = -1;
    PerToolbox store(&error);
    const char* text = "tab\there\nline\\back";
    ASSERT_EQ(store.StoreStr("Current Printer", text), TRUE);
    char buffer[64];
    ASSERT_EQ(store.RetrieveStr("current printer", buffer, sizeof buffer), TRUE);
    EXPECT_STREQ(buffer, text);
    // Room for three characters and the NUL: the cut falls just before the tab character, and the
    // call still succeeds.
    char small[4];
    ASSERT_EQ(store.RetrieveStr("Current Printer", small, sizeof small), TRUE);
    EXPECT_STREQ(small, "tab");
}

TEST_F(PerToolboxTest, DamagedLinesAreSkippedAndTheRestStaysReadable)
{
    std::filesystem::create_directories(storeFile().parent_path());
    // Only the first line is well formed. The second has no fields, 99999999999 does not fit a
    // WORD, and \q is not an accepted escape.
    std::ofstream(storeFile()) << "W\tgood\t17\nnonsense line\nW\tbad\t99999999999\nS\tbroken\t\\q\n";
    LONG error = -1;
    PerToolbox store(&error);
    WORD value = 0;
    ASSERT_EQ(store.RetrieveOrStoreWord("good", &value), TRUE);
    EXPECT_EQ(value, 17);
    value = 3;
    ASSERT_EQ(store.RetrieveOrStoreWord("bad", &value), TRUE);
    EXPECT_EQ(value, 3);
    char buffer[8];
    EXPECT_EQ(store.RetrieveStr("broken", buffer, sizeof buffer), FALSE);
}

TEST_F(PerToolboxTest, AnUnusableStoreReportsAnErrorAndRefusesEveryCall)
{
    std::filesystem::create_directories(m_root.path() / "kvcommon");
    // A regular file with the directory's name keeps the store from creating its directory.
    std::ofstream(m_root.path() / "kvcommon" / "toolbox") << "a file where the directory should be";
    LONG error = ERROR_SUCCESS;
    PerToolbox store(&error);
    EXPECT_NE(error, ERROR_SUCCESS);
    WORD value = 1;
    EXPECT_EQ(store.RetrieveOrStoreWord("x", &value), FALSE);
    EXPECT_EQ(store.StoreWord("x", 2), FALSE);
}

TEST_F(PerToolboxTest, ConcurrentWritersLoseNoValue)
{
    // Each thread has its own store on the same file, so a writer that saved an old copy of the
    // whole file would drop the other's words.
    auto writer = [](char prefix) {
        LONG error = -1;
        PerToolbox store(&error);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(
                store.StoreWord((std::string(1, prefix) + std::to_string(i)).c_str(), static_cast<WORD>(i)), TRUE);
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    LONG error = -1;
    PerToolbox store(&error);
    for (char prefix : {'a', 'b'}) {
        for (int i = 0; i < 40; ++i) {
            // Lies outside 0 to 39. A lost word would still answer TRUE with the default, so only
            // the value can reveal the loss.
            WORD value = 999;
            ASSERT_EQ(store.RetrieveOrStoreWord((std::string(1, prefix) + std::to_string(i)).c_str(), &value), TRUE);
            EXPECT_EQ(value, i) << prefix << i;
        }
    }
}
