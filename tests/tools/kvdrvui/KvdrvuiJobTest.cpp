// kvdrvui job, event, check and config: an application's print job played through
// the document events of the installed library, with the job-hook library's
// journal and the pictures of the pages; printer events; the check of a
// job's DEVMODE.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "platform/dc/DeviceContext.h"
#include "platform/host/HostConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Plays print jobs, printer events and DEVMODE checks through the built tool, run as a child
// process, and compares its text, exit status and page pictures with what the library should
// answer. SetUp installs printer Q and puts the job-hook library beside the driver, so each test
// starts from a printer ready to print. Output is split into lines here because the job test sorts
// them by their indentation into events and hook calls.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class KvdrvuiJobTest : public ::testing::Test {
protected:
    // Installs through the function behind the command, with the tool's own directory as the
    // source of the libraries. A failed assertion in SetUp makes GoogleTest skip the test body.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kvdrvui::installPrinter(u"Q", KV_TEST_MODEL_PATH, fs::path(KVDRVUI_TOOL_PATH).parent_path(), error))
            << error;
        fs::copy_file(KV_TEST_JOBHOOK_PATH, kv::platform::HostConfig::driverDirectory() / "libKVJOBHOOK32.so");
    }

    // The arguments are pasted into the command line as they stand, so a path among them must hold
    // no spaces. The status is a wait status: zero means success, and other values need
    // WEXITSTATUS.
    std::string run(const std::string& arguments, int& status)
    {
        return kv::test::runProgram(std::string(KVDRVUI_TOOL_PATH) + " " + arguments, &status);
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(KvdrvuiJobTest, AJobShowsEachEventTheStampedCopyTheJobHooksAndThePages)
{
    const fs::path pictures = m_root.path() / "pages";
    // The directory has to exist first: a job given a missing one fails with status 1, as the next
    // test shows.
    fs::create_directories(pictures);
    int status = 0;
    const std::string output = run("job Q --pages 2 --png " + pictures.string() + " 2>&1", status);
    // The program's flags and the zone of the run are stamped into the copy.
    const std::string stamped = kv::test::runProgram(
        "TZ=Asia/Kolkata KV_HOST_APPFLAGS_KVDRVUI=0x100 " + std::string(KVDRVUI_TOOL_PATH) + " job Q 2>&1", &status);
    ASSERT_EQ(status, 0) << stamped;
    // Both numbers are little-endian: flag 0x100 in four bytes is 00 01 00 00, and Kolkata's 5
    // hours 30 minutes, 330 or 0x14a, is 4a 01 in two.
    EXPECT_NE(stamped.find("  copy 256..261: 00 01 00 00 4a 01 (flags 0x100, time zone 330)"), std::string::npos)
        << stamped;

    std::vector<std::string> events;
    std::vector<std::string> hooks;
    for (const auto& line : linesOf(output)) {
        if (line.empty() || line[0] == ' ') {
            // The hook's name runs from offset 2 to the tab: in "  ksEndPage" the tab follows at
            // 11, giving 9 characters.
            if (line.rfind("  ks", 0) == 0) hooks.push_back(line.substr(2, line.find('\t') - 2));
            continue;
        }
        events.push_back(line);
    }
    // The order counts, with one STARTPAGE and ENDPAGE pair for each of the two pages. "job
    // hooks:" is no event, but it is not indented and so ends the list.
    EXPECT_EQ(events,
        (std::vector<std::string> {"CREATEDCPRE 1", "CREATEDCPOST 1", "STARTDOC 1", "STARTDOCPOST 0", "STARTPAGE 1",
            "ENDPAGE 1", "STARTPAGE 1", "ENDPAGE 1", "ENDDOCPRE 0", "ENDDOCPOST 0", "DELETEDC 0", "job hooks:"}))
        << output;
    EXPECT_EQ(hooks, (std::vector<std::string> {"ksBeginJobEx", "ksEndPage", "ksEndPage", "ksEndJob"})) << output;
    for (const char* page : {"page-1.png", "page-2.png"}) {
        HBITMAP picture = kv::dc::loadPng(pictures / page);
        ASSERT_NE(picture, nullptr) << page;
        EXPECT_EQ(kv::dc::bitmapSize(picture).cx, 850);
        // The test owns the loaded bitmap and must release it.
        DeleteObject(picture);
    }
}

TEST_F(KvdrvuiJobTest, BadArgumentsAndDevModesAreRefused)
{
    const fs::path shortFile = m_root.path() / "short.dm";
    // At 100 bytes the file still covers dmSize at offset 68 and dmDriverExtra at 70.
    kv::test::writeFileBytes(shortFile, std::string(100, '\0'));
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"job Q --pages 0", 2},
        {"job Q --pages x", 2},
        {"job Q --png", 2},
        {"job Q --devmode " + (m_root.path() / "missing.dm").string(), 1},
        // Its dmSize and dmDriverExtra say 0: no whole DEVMODE.
        {"job Q --devmode " + shortFile.string(), 1},
        {"job Q --png " + (m_root.path() / "nowhere").string(), 1},
        {"job Nobody", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = 0;
        const std::string output = run(c.arguments + " 2>&1", status);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
        // CREATEDCPRE is a job's first event, so its absence shows that the refusal came before
        // the job began.
        EXPECT_EQ(output.find("CREATEDCPRE"), std::string::npos) << output;
    }
}

TEST_F(KvdrvuiJobTest, EventsAndChecksPrintTheLibrarysAnswers)
{
    const fs::path good = m_root.path() / "good.dm", bad = m_root.path() / "bad.dm";
    int status = 0;
    const std::string saved = run("devmode Q --out " + good.string(), status);
    ASSERT_EQ(status, 0) << saved;
    std::string image = kv::test::fileBytes(good);
    // Guards the writes to bytes 73 and 94 below.
    ASSERT_GE(image.size(), 220u);
    // dmDuplex 9 with its dmFields bit: no duplex the printer knows.
    image[94] = 9;
    // dmFields starts at byte 72, little-endian, so 0x10 in its second byte is 0x1000, DM_DUPLEX.
    // Without that bit dmDuplex does not count as set.
    image[73] = static_cast<char>(image[73] | 0x10);
    kv::test::writeFileBytes(bad, image);

    // For event and check the exit status turns the library's answer round: answer 1 exits with 0,
    // answer 0 with 1. config exits with 0 even for status 602.
    const struct {
        std::string arguments;
        int status;
        std::string output;
    } cases[] = {
        {"event Q initialize", 0, "DrvPrinterEvent initialize (3): 1\n"},
        {"event Q delete", 0, "DrvPrinterEvent delete (4): 1\n"},
        {"event Q 7", 1, "DrvPrinterEvent 7 (7): 0\n"},
        {"event Q sideways", 2,
            "kvdrvui: EVENT: not a printer event: sideways\n"
            "usage: kvdrvui event PRINTER "
            "add-connection|delete-connection|initialize|delete|cache-refresh|cache-delete|NUMBER\n"
            "(kvdrvui event --help tells more)\n"},
        {"check Q " + good.string(), 0, "DevQueryPrintEx: 1\n"},
        {"check Q " + bad.string(), 1, "DevQueryPrintEx: 0: The printer cannot print on both sides as the job asks.\n"},
        {"check Q", 2,
            "kvdrvui: FILE is required\nusage: kvdrvui check PRINTER FILE\n(kvdrvui check --help tells more)\n"},
        // No Zeldar agent runs: the query answers 602 and changes nothing.
        {"config Q", 0, "status 602\nno change\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string output = kv::test::runProgram(
            "KV_HOST_PRINTER_INIT_WAIT=0 " + std::string(KVDRVUI_TOOL_PATH) + " " + c.arguments, &status);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
        // Compared whole, so an extra line fails too.
        EXPECT_EQ(output, c.output);
    }
}

}  // namespace
