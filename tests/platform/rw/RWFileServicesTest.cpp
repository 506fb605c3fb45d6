/*
 * Checks which file operations RWFile and its journal send through the installed table of
 * services, in what order, and what is left on disk when one fails. A recording table notes each
 * call as text in gCalls and passes it on to the default services, or fails it when the text
 * equals gFailing. SetUp clears both globals, writes a 1200-byte file and then installs the table;
 * TearDown puts the default back. The tests run actions on an RWFile, then compare the recorded
 * calls or the bytes in the file.
 */
#include "platform/rw/RWFileServices.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileJournal.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kv::test::fileBytes;
using kv::test::writeFileBytes;

// Services that note each call and then do what the C library does, unless
// the call is the one told to fail.
std::vector<std::string> gCalls;
std::string gFailing;

// The call is recorded even when it is about to fail. Matching the whole text, number included,
// lets a test fail the 528-byte page record while the 20-byte journal header still goes through.
bool noted(const std::string& call)
{
    gCalls.push_back(call);
    return call != gFailing;
}

// The table is installed by address, so it has to outlive its use. In each entry noted() runs
// first, so a call told to fail does not touch the file and returns that service's failure value:
// null, -1 or false.
const RWFileServices kRecording {
    [](const char* name, const char* mode) -> FILE* {
        return noted(std::string("open ") + mode) ? RWDefaultFileServices().open(name, mode) : nullptr;
    },
    [](const char* name) { return noted("remove") ? RWDefaultFileServices().remove(name) : -1; },
    [](FILE* file, uint64_t length) {
        return noted("truncate " + std::to_string(length)) && RWDefaultFileServices().truncate(file, length);
    },
    [](FILE* file, uint64_t& length) { return noted("size") && RWDefaultFileServices().size(file, length); },
    [](FILE* file, char* data, size_t n, uint64_t offset) {
        return noted("readAt " + std::to_string(offset)) && RWDefaultFileServices().readAt(file, data, n, offset);
    },
    [](FILE* file, const char* data, size_t n) {
        return noted("writeThrough " + std::to_string(n)) && RWDefaultFileServices().writeThrough(file, data, n);
    },
    [](FILE* file) { return noted("sync") && RWDefaultFileServices().sync(file); },
};

class RWFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        gFailing.clear();
        writeFileBytes(m_name, std::string(1200, 'o'));
        RWInstallFileServices(&kRecording);
    }
    // The installed table is global and would otherwise go on recording in later tests.
    void TearDown() override { RWInstallFileServices(nullptr); }

    kv::test::TempStateRoot m_root;
    std::string m_name = (m_root.path() / "pages.bin").string();
};

// Every file call of RWFile that names or reshapes the file goes through the
// installed services; reads and writes go through the stream they opened.
TEST_F(RWFileServicesTest, TheFileReachesItsFileThroughTheInstalledServices)
{
    struct Case {
        const char* what;
        std::function<bool(RWFile&)> action;
        std::vector<std::string> calls;  // after the open
        std::string bytes;               // the file afterwards
    };
    // Offset 600 lies in the 512-byte page at 512, so the update saves that page as a record of 16
    // + 512 = 528 bytes after the 20-byte header. Rolling back writes the page, sets the length to
    // 1200 and syncs before it removes the journal; removing it earlier would lose the saved bytes
    // if a later step failed. The first remove clears the journal's name for the exclusive open,
    // and a commit ends with just the remove.
    const std::vector<Case> cases {
        {"a write", [](RWFile& f) { return f.SeekTo(1198) && f.Write("ab", 2) && f.Flush(); }, {},
            std::string(1198, 'o') + "ab"},
        {"erase", [](RWFile& f) { return f.Erase(); }, {"truncate 0"}, ""},
        {"an update rolled back",
            [](RWFile& f) { return f.beginUpdate() && f.SeekTo(600) && f.Write("xy", 2) && f.rollbackUpdate(); },
            {"size", "remove", "open wbx", "writeThrough 20", "readAt 512", "writeThrough 528", "open rbx", "size",
                "readAt 0", "open rb+", "writeThrough 512", "truncate 1200", "sync", "remove"},
            std::string(1200, 'o')},
        {"an update committed",
            [](RWFile& f) { return f.beginUpdate() && f.SeekTo(0) && f.Write("xy", 2) && f.commitUpdate(); },
            {"size", "remove", "open wbx", "writeThrough 20", "readAt 0", "writeThrough 528", "remove"},
            "xy" + std::string(1198, 'o')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(m_name, std::string(1200, 'o'));
        gCalls.clear();
        {
            RWFile file(m_name.c_str());
            ASSERT_TRUE(file.isValid());
            EXPECT_TRUE(c.action(file));
        }
        std::vector<std::string> expected {"open rb+"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(gCalls, expected);
        EXPECT_EQ(fileBytes(m_name), c.bytes);
    }
}

TEST_F(RWFileServicesTest, OpensTryUpdateThenCreateAndRemovesGoThroughTheServices)
{
    const std::string fresh = (m_root.path() / "fresh.bin").string();
    {
        RWFile file(fresh.c_str());
        EXPECT_TRUE(file.isValid());
    }
    EXPECT_EQ(gCalls, (std::vector<std::string> {"open rb+", "open wb+"}));
    EXPECT_TRUE(RWFile::Remove(fresh.c_str()));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(RWFile::Remove(fresh.c_str())) << "a missing file is not removed";
    EXPECT_FALSE(RWFile::Remove(nullptr));
    EXPECT_EQ(gCalls.back(), "remove");
}

// A service that fails fails the call that needed it, and nothing changed
// is taken for whole: an update whose journal cannot be written writes
// nothing over the original bytes, and a rollback that cannot finish keeps
// its journal, from which a later recovery puts the file back.
TEST_F(RWFileServicesTest, AFailingServiceFailsItsCallAndLeavesTheFile)
{
    const auto updateThenRollBack = [](RWFile& f) {
        if (!f.beginUpdate() || !f.SeekTo(600)) return true;
        const bool wrote = f.Write("xy", 2) && f.Flush();
        return !f.rollbackUpdate() || wrote;
    };
    // Past the early return, true means that the write failed and set the error. The rollback's
    // own result is ignored; what counts afterwards is that no journal is left behind.
    const auto writeFails = [](RWFile& f) {
        if (!f.beginUpdate() || !f.SeekTo(600)) return true;
        const bool failed = !f.Write("xy", 2) && f.Error();
        (void)f.rollbackUpdate();
        return failed;
    };
    struct Case {
        const char* failing;
        std::function<bool(RWFile&)> action;  // true when the call failed
        bool journalLeft;
    };
    // A null action means that the open itself is the subject or, for "remove", the static call
    // made after the file is closed. A journal is left just where putting the page back could not
    // be finished, sync included, since the old bytes are then not known to be on disk.
    const std::vector<Case> cases {
        {"open rb+", nullptr, false},
        {"truncate 0", [](RWFile& f) { return !f.Erase(); }, false},
        {"size", [](RWFile& f) { return !f.beginUpdate(); }, false},
        {"open wbx", writeFails, false},
        {"writeThrough 20", writeFails, false},
        {"readAt 512", writeFails, false},
        {"writeThrough 528", writeFails, false},
        {"open rbx", updateThenRollBack, true},
        {"writeThrough 512", updateThenRollBack, true},
        {"sync", updateThenRollBack, true},
        {"remove", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        writeFileBytes(m_name, std::string(1200, 'o'));
        gFailing = c.failing;
        {
            // Asking for "rb+" outright means that a failed open is not followed by "wb+", which
            // would empty the file.
            RWFile file(m_name.c_str(), "rb+");
            EXPECT_EQ(file.isValid(), gFailing != "open rb+");
            if (c.action) {
                EXPECT_TRUE(c.action(file));
            }
        }
        if (gFailing == "remove") {
            EXPECT_FALSE(RWFile::Remove(m_name.c_str()));
        }
        const std::string journal = RWFileJournal::journalName(m_name);
        EXPECT_EQ(std::filesystem::exists(journal), c.journalLeft);
        // Recovery uses the same services, so the failure is lifted first. With or without a
        // journal it must succeed and end at the original 1200 bytes.
        gFailing.clear();
        EXPECT_TRUE(RWFileJournal::recover(m_name));
        EXPECT_EQ(fileBytes(m_name), std::string(1200, 'o'));
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
}

TEST_F(RWFileServicesTest, InstallingNullPutsTheCLibraryBack)
{
    EXPECT_EQ(&RWCurrentFileServices(), &kRecording);
    RWInstallFileServices(nullptr);
    EXPECT_EQ(&RWCurrentFileServices(), &RWDefaultFileServices());
    RWFile file(m_name.c_str(), "rb");
    EXPECT_TRUE(file.isValid());
    EXPECT_TRUE(gCalls.empty());
}

}  // namespace
