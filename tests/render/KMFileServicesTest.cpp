// The engine's named files on the driver's native file calls: while the
// services are installed an RWFile opens, reads, writes, cuts, measures,
// journals and removes its file through "ntdll.dll"; without the binding
// every open and remove fails and nothing on disk changes.
#include "render/KMFileServices.h"

#include "platform/gdi/EngineControl.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileJournal.h"
#include "platform/rw/RWFileManager.h"
#include "platform/text/TextConversion.h"
#include "render/KMNtdll.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

class KMFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineControl::reset();
        KMUnloadNtdll();
    }
    void TearDown() override
    {
        KMStopFileServices();
        KMUnloadNtdll();
        EXPECT_EQ(EngineControl::openNativeFiles(), 0u);
        EXPECT_EQ(&RWCurrentFileServices(), &RWDefaultFileServices());
        EngineControl::setFileJournal(false);
        EngineControl::reset();
    }
    // Binds "ntdll.dll" (unless told not to) and installs the services.
    void start(bool bind = true)
    {
        if (bind) {
            ASSERT_EQ(KMLoadNtdll(), 1);
        }
        KMStartFileServices();
        ASSERT_EQ(&RWCurrentFileServices(), &KMNativeFileServices());
    }
    // The native opens the engine journal lists since the last call.
    static std::vector<std::string> nativeOpens()
    {
        std::vector<std::string> opens;
        for (const std::string& call : EngineControl::takeFileCalls())
            if (call.starts_with("ZwCreateFile ")) opens.push_back(call.substr(13, call.find(" access=") - 13));
        return opens;
    }

    TempStateRoot m_root;
    std::string m_name = (m_root.path() / "pages é.bin").string();
};

TEST_F(KMFileServicesTest, AFileIsWrittenReadCutAndRemovedThroughNativeCalls)
{
    start();
    EngineControl::setFileJournal(true);
    {
        RWFile file(m_name.c_str(), "wb+");
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(EngineControl::openNativeFiles(), 1u);
        const std::string bytes(5000, 'p');
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.Write(uint32_t {0x01020304}));
        ASSERT_TRUE(file.SeekTo(4998));
        char read[6] = {};
        ASSERT_TRUE(file.Read(read, 6));
        EXPECT_EQ(std::string(read, 6), std::string("pp\x04\x03\x02\x01", 6));
        EXPECT_EQ(file.CurOffset(), 5004);
        ASSERT_TRUE(file.SeekTo(100));
        EXPECT_EQ(file.bytesLeft(), 4904u);
        char beyond[8];
        ASSERT_TRUE(file.SeekTo(5000));
        EXPECT_FALSE(file.Read(beyond, 8)) << "only four bytes are left";
        file.ClearErr();
        ASSERT_TRUE(file.Erase());
        EXPECT_EQ(fileBytes(m_name), "");
        ASSERT_TRUE(file.Write("again", 5));
    }
    EXPECT_EQ(fileBytes(m_name), "again");
    EXPECT_EQ(nativeOpens(), std::vector<std::string> {m_name}) << "the accented name arrives whole";
    EXPECT_TRUE(RWFile::Remove(m_name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(m_name));
    EXPECT_FALSE(RWFile::Remove(m_name.c_str()));
}

// A stored-file update journals the original bytes read through the native
// handle without moving the stream, so a rollback puts them back and a
// commit keeps every write where it was made.
TEST_F(KMFileServicesTest, UpdatesOfAStoredFileRollBackAndCommitOnNativeFiles)
{
    start();
    std::string original;
    for (int i = 0; i < 1800; ++i)
        original.push_back(static_cast<char>('a' + i % 23));
    const std::string journal = RWFileJournal::journalName(m_name);
    EngineControl::setFileJournal(true);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        writeFileBytes(m_name, original);
        (void)EngineControl::takeFileCalls();
        {
            RWFile file(m_name.c_str());
            ASSERT_TRUE(file.isValid());
            ASSERT_TRUE(file.beginUpdate());
            ASSERT_TRUE(file.SeekTo(10));
            ASSERT_TRUE(file.Write("changed", 7));
            ASSERT_TRUE(file.Write(std::string(600, 'z').data(), 600));
            ASSERT_TRUE(file.SeekTo(1790));
            ASSERT_TRUE(file.Write(std::string(30, 'e').data(), 30));
            EXPECT_EQ(file.CurOffset(), 1820);
            if (commit)
                EXPECT_TRUE(file.commitUpdate());
            else
                EXPECT_TRUE(file.rollbackUpdate());
        }
        std::string changed = original;
        changed.replace(10, 607, "changed" + std::string(600, 'z'));
        changed.replace(1790, 10, std::string(30, 'e'));
        EXPECT_EQ(fileBytes(m_name), commit ? changed : original);
        EXPECT_FALSE(std::filesystem::exists(journal));
        // The journal is made, and on a rollback read and applied, natively; a
        // native removal opens its file to delete it.
        const std::vector<std::string> opens = commit
            ? std::vector<std::string> {m_name, journal, journal, journal}
            : std::vector<std::string> {m_name, journal, journal, journal, m_name, journal};
        EXPECT_EQ(nativeOpens(), opens);
    }
}

// A journal left by a writer that died is read, applied and removed through
// the native calls: the file comes back whole. With no journal there is
// nothing to do; without the binding the journal cannot be read, so the
// file is not taken for whole and both stay as they were.
TEST_F(KMFileServicesTest, RecoveryReadsAndAppliesALeftJournalThroughNativeCalls)
{
    const std::string journal = RWFileJournal::journalName(m_name);
    struct Case {
        const char* what;
        bool bind;
        bool leaveJournal;
        bool recovered;
        std::vector<std::string> opens;
    };
    const std::vector<Case> cases {
        {"a left journal", true, true, true, {journal, m_name, journal}},
        {"no journal", true, false, true, {journal}},
        {"no binding", false, true, false, {}},
    };
    const std::string original(1300, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KMStopFileServices();
        KMUnloadNtdll();
        EngineControl::reset();
        writeFileBytes(m_name, original);
        if (c.leaveJournal) {
            RWFile file(m_name.c_str());
            ASSERT_TRUE(file.beginUpdate());
            ASSERT_TRUE(file.SeekTo(700));
            ASSERT_TRUE(file.Write(std::string(900, 'z').data(), 900));
        }
        const std::string before = fileBytes(m_name);
        if (!c.bind) EngineControl::removeNativeImage();
        start(c.bind);
        EngineControl::setFileJournal(true);
        EXPECT_EQ(RWFileJournal::recover(m_name), c.recovered);
        EXPECT_EQ(nativeOpens(), c.opens);
        EXPECT_EQ(fileBytes(m_name), c.recovered ? original : before);
        EXPECT_EQ(std::filesystem::exists(journal), c.leaveJournal && !c.recovered);
        EngineControl::setFileJournal(false);
    }
}

// The spool pages' file manager on native files: what it stores is read
// back after the file is opened again.
TEST_F(KMFileServicesTest, TheFileManagerStoresAndFindsAreasOnNativeFiles)
{
    start();
    RWFileManager::RWoffset stored = RWFileManager::kNil;
    {
        RWFileManager manager(m_name.c_str(), nullptr, true);
        ASSERT_TRUE(manager.isValid());
        stored = manager.allocate(12);
        ASSERT_NE(stored, RWFileManager::kNil);
        ASSERT_TRUE(manager.SeekTo(stored));
        ASSERT_TRUE(manager.Write("stored bytes", 12));
        ASSERT_TRUE(manager.commitUpdate());
    }
    RWFileManager manager(m_name.c_str(), "rb", false);
    ASSERT_TRUE(manager.isValid());
    char read[12] = {};
    ASSERT_TRUE(manager.SeekTo(stored));
    ASSERT_TRUE(manager.Read(read, 12));
    EXPECT_EQ(std::string(read, 12), "stored bytes");
}

// Without "ntdll.dll", or with one of its functions gone, no file opens and
// none is removed; the file on disk stays as it was.
TEST_F(KMFileServicesTest, WithoutTheBindingNoFileOpensOrGoes)
{
    for (const char* removed : {"ntdll.dll", "ZwSetInformationFile"}) {
        SCOPED_TRACE(removed);
        KMStopFileServices();
        KMUnloadNtdll();
        EngineControl::reset();
        if (std::string(removed) == "ntdll.dll")
            EngineControl::removeNativeImage();
        else
            ASSERT_TRUE(EngineControl::removeNativeFunction(removed));
        EXPECT_EQ(KMLoadNtdll(), 0);
        start(false);
        writeFileBytes(m_name, "kept");
        for (const char* mode : {"rb", "rb+", "wb", "wb+"}) {
            RWFile file(m_name.c_str(), mode);
            EXPECT_FALSE(file.isValid()) << mode;
            EXPECT_FALSE(file.Write("x", 1));
        }
        RWFile created((m_root.path() / "new.bin").string().c_str());
        EXPECT_FALSE(created.isValid());
        EXPECT_FALSE(RWFile::Remove(m_name.c_str()));
        EXPECT_EQ(fileBytes(m_name), "kept");
        EXPECT_FALSE(std::filesystem::exists(m_root.path() / "new.bin"));
    }
}

// KMSetFileLength cuts and extends a native file and leaves its position.
TEST_F(KMFileServicesTest, SetFileLengthCutsAndExtendsAndKeepsThePosition)
{
    ASSERT_EQ(KMLoadNtdll(), 1);
    writeFileBytes(m_name, "0123456789");
    const std::u16string wide = kv::platform::utf8ToUtf16(m_name);
    HANDLE handle = KMOpenW(reinterpret_cast<const WCHAR*>(wide.c_str()), kKMOpenReadWrite, kKMProtectWrite);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KMSeek(handle, 3, 0), 3);
    struct Case {
        int32_t length;
        int answer;
        std::string bytes;
    };
    const Case cases[] = {
        {4, 0, "0123"}, {6, 0, std::string("0123\0\0", 6)}, {-1, -1, std::string("0123\0\0", 6)}, {0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(KMSetFileLength(handle, c.length), c.answer);
        EXPECT_EQ(fileBytes(m_name), c.bytes);
        EXPECT_EQ(KMTell(handle), 3);
    }
    EXPECT_EQ(KMClose(handle), 0);
    KMUnloadNtdll();
    EXPECT_EQ(KMSetFileLength(handle, 0), -1) << "unbound";
}

}  // namespace
}  // namespace kv::test
