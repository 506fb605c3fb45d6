// The setup library's cabinet iteration, loaded by name, over cabinets that
// gcab makes.
#include "platform/modules/Modules.h"
#include "platform/setupapi/SetupApi.h"
#include "tests/support/MakeCabinet.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the callback saw, and what it answers.
struct Journal {
    // Lines are added in the order the notices arrive, so comparing the whole list also checks
    // that order.
    std::vector<std::string> lines;
    // This must be set before an iteration meets a file, because calling an empty std::function
    // throws. It may write FullTargetName in the info, which tells the library where to extract
    // to.
    std::function<UINT(FILE_IN_CABINET_INFO_A&)> onFile;
    // Zero lets the iteration go on. Any other value ends it and comes back as the last error.
    UINT onExtracted = 0;
};

// The library passes the context pointer through untouched, so each call to m_iterate must hand
// over a Journal as its last argument. Each notice is logged before the answer is worked out, so
// even an aborted file leaves its line.
UINT journalCallback(void* context, UINT notification, uintptr_t param1, uintptr_t param2)
{
    auto* journal = static_cast<Journal*>(context);
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
        journal->lines.push_back(std::string("file ") + info->NameInCabinet + " " + std::to_string(info->FileSize) +
            " from " + reinterpret_cast<const char*>(param2));
        return journal->onFile(*info);
    }
    if (notification == SPFILENOTIFY_FILEEXTRACTED) {
        auto* paths = reinterpret_cast<FILEPATHS_A*>(param1);
        journal->lines.push_back(std::string("extracted ") + paths->Target + " " + std::to_string(paths->Win32Error));
        return journal->onExtracted;
    }
    journal->lines.push_back("other " + std::to_string(notification));
    return 0;
}

class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = LoadLibraryA("setupapi.dll");
        ASSERT_NE(m_library, nullptr);
        m_iterate = reinterpret_cast<PFN_SetupIterateCabinetA>(GetProcAddress(m_library, "SetupIterateCabinetA"));
        ASSERT_NE(m_iterate, nullptr);
        m_files = m_root.path() / "files";
        m_out = m_root.path() / "out";
        std::filesystem::create_directories(m_files);
        std::filesystem::create_directories(m_out);
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the cabinet is made. The text is 9 + 8 = 17 bytes with its line ends, the size
        // the journal expects; binary mode keeps it so.
        std::ofstream(m_files / "README.txt", std::ios::binary) << "Read me\r\nfirst.\r\n";
        std::ofstream(m_files / "DRV.INF", std::ios::binary) << std::string(3000, 'i');
        m_cabinet = m_root.path() / "drv.cab";
        ASSERT_TRUE(kv::test::makeCabinet(m_cabinet, m_files, {"README.txt", "DRV.INF"}));
    }
    // The pointer in m_iterate comes from this library and must not be called after this.
    void TearDown() override { FreeLibrary(m_library); }

    std::string target(const char* name) { return (m_out / name).string(); }

    kv::test::TempStateRoot m_root;
    HMODULE m_library = nullptr;
    PFN_SetupIterateCabinetA m_iterate = nullptr;
    std::filesystem::path m_files, m_out, m_cabinet;
};

TEST_F(CabinetTest, ExtractsTheFilesTheCallbackAsksForByteForByte)
{
    Journal journal;
    journal.onFile = [&](FILE_IN_CABINET_INFO_A& info) -> UINT {
        // A skipped file gets its "file" line but no "extracted" line, and nothing is written for
        // it.
        if (std::string(info.NameInCabinet) != "README.txt") return FILEOP_SKIP;
        std::snprintf(info.FullTargetName, MAX_PATH, "%s", target("README.txt").c_str());
        return FILEOP_DOIT;
    };
    // The old text is 32 bytes and the new one 17, so an extraction that overwrote without
    // truncating would leave 15 old bytes behind and fail the byte comparison.
    std::ofstream(m_out / "README.txt") << "an older readme that is replaced";
    EXPECT_TRUE(m_iterate(m_cabinet.c_str(), 0, journalCallback, &journal));
    std::string cab = m_cabinet.string();
    // The notice of the extracted file comes before the next file is offered. The final 0 is the
    // Win32 error of a good extraction.
    EXPECT_EQ(journal.lines,
        (std::vector<std::string> {"file README.txt 17 from " + cab, "extracted " + target("README.txt") + " 0",
            "file DRV.INF 3000 from " + cab}));
    EXPECT_EQ(bytesOf(m_out / "README.txt"), bytesOf(m_files / "README.txt"));
    // One entry in the folder shows that the skipped DRV.INF left nothing there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_out), {}), 1);
}

TEST_F(CabinetTest, AbortAndAFailingExtractionEndTheIteration)
{
    Journal journal;
    journal.onFile = [](FILE_IN_CABINET_INFO_A&) -> UINT { return FILEOP_ABORT; };
    EXPECT_FALSE(m_iterate(m_cabinet.c_str(), 0, journalCallback, &journal));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // Only the first file was offered; the abort keeps DRV.INF from being reached.
    EXPECT_EQ(journal.lines.size(), 1u);

    // A target in a folder that does not exist: the failure is told in the
    // notice, and the callback's non-zero answer ends the iteration.
    journal = {};
    // Resetting the journal also emptied onFile, so it has to be set again before the next
    // iteration.
    journal.onFile = [&](FILE_IN_CABINET_INFO_A& info) -> UINT {
        std::snprintf(info.FullTargetName, MAX_PATH, "%s", (m_out / "none" / info.NameInCabinet).c_str());
        return FILEOP_DOIT;
    };
    journal.onExtracted = ERROR_PATH_NOT_FOUND;
    EXPECT_FALSE(m_iterate(m_cabinet.c_str(), 0, journalCallback, &journal));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The two lines are the offer of README.txt and its failed extraction. DRV.INF is never
    // offered.
    ASSERT_EQ(journal.lines.size(), 2u);
    // The 3 is ERROR_PATH_NOT_FOUND, as the library reports it in the notice itself, apart from
    // the callback's answer.
    EXPECT_EQ(journal.lines[1], "extracted " + (m_out / "none" / "README.txt").string() + " 3");
    // The library does not create the absent folder "none" for the target.
    EXPECT_TRUE(std::filesystem::is_empty(m_out));
}

TEST_F(CabinetTest, MissingAndDamagedCabinetsFailCleanly)
{
    Journal journal;
    journal.onFile = [](FILE_IN_CABINET_INFO_A&) -> UINT { return FILEOP_SKIP; };
    EXPECT_FALSE(m_iterate((m_root.path() / "none.cab").c_str(), 0, journalCallback, &journal));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The file has a cabinet's signature but is only 22 bytes long, too short for a cabinet
    // header, so it must be told apart from a missing file by its error.
    std::ofstream(m_root.path() / "text.cab") << "MSCF but not a cabinet";
    EXPECT_FALSE(m_iterate((m_root.path() / "text.cab").c_str(), 0, journalCallback, &journal));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // Every cut of a real cabinet fails or iterates without a crash.
    std::string whole = bytesOf(m_cabinet);
    // The sizes are 0, 97, 194 and so on, always below the full size. The result is not checked,
    // since a cut may fall behind the part that lists the files.
    for (size_t size = 0; size < whole.size(); size += 97) {
        std::ofstream(m_root.path() / "cut.cab", std::ios::binary | std::ios::trunc) << whole.substr(0, size);
        m_iterate((m_root.path() / "cut.cab").c_str(), 0, journalCallback, &journal);
    }
    EXPECT_FALSE(m_iterate(nullptr, 0, journalCallback, &journal));
    EXPECT_FALSE(m_iterate(m_cabinet.c_str(), 0, nullptr, &journal));
}

}  // namespace
