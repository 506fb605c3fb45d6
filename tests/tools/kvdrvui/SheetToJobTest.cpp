// One settings change from the document sheet to the printed job, as a
// person does it by hand: kvdrvui shows the sheet of a spooler printer and
// writes the DEVMODE it returns, kvdevmode shows the settings it carries,
// and kvprint and gdisim (the rendering driver through the simulated
// graphics engine) print with it; pxldump lists and checks the jobs.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "driverui/DevModeLayout.h"
#include "platform/host/HostConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A program's output and exit status.
struct ProgramRun {
    int status;
    std::string out;
};

ProgramRun program(const std::string& path, const std::vector<std::string>& args)
{
    std::string line = path;
    for (const std::string& arg : args)
        line += " '" + arg + "'";
    int status = 0;
    std::string out = kv::test::runProgram(line, &status);
    return {status, std::move(out)};
}

// What the checked listing of a PCL XL job shows of its copies and pages.
struct JobFacts {
    bool checked = false;
    std::string quantity;  // the header's "PJL SET QTY=" value, empty when none
    size_t pages = 0;
    size_t landscapePages = 0;
    std::vector<std::string> pageEnds;
};

JobFacts factsOf(const fs::path& job)
{
    const ProgramRun listed = program(PXLDUMP_TOOL_PATH, {"--check", job.string()});
    JobFacts facts;
    facts.checked = listed.status == 0;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t at = line.find("PJL SET QTY="); at != std::string::npos)
            facts.quantity = line.substr(at + std::string("PJL SET QTY=").size());
        if (line.starts_with("BeginPage ")) {
            ++facts.pages;
            if (line.starts_with("BeginPage Orientation=ubyte(1)")) ++facts.landscapePages;
        }
        if (line.starts_with("EndPage")) facts.pageEnds.push_back(line);
    }
    return facts;
}

class SheetToJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ostringstream out, err;
        ASSERT_EQ(runKvdrvui({"install", "P", "--model", KV_TEST_MODEL_PATH}, out, err), 0) << err.str();
    }

    // The DEVMODE the example script's sheet returns, written into dm.bin;
    // the sheet starts from the DEVMODE `in` when one is given, and its
    // report lands in `report`.
    fs::path landscapeDevMode(const fs::path& in = {}, std::string* report = nullptr)
    {
        const fs::path devmode = m_root.path() / "dm.bin", pages = m_root.path() / "pages";
        std::vector<std::string> args {"sheet", "P", "--document", "--script",
            (fs::path(KV_KVDRVUI_EXAMPLES_DIR) / "landscape.txt").string(), "--out", devmode.string(), "--png",
            pages.string()};
        if (!in.empty()) args.insert(args.end(), {"--in", in.string()});
        std::ostringstream out, err;
        const int status = runKvdrvui(args, out, err);
        EXPECT_EQ(status, 0) << err.str() << out.str();
        EXPECT_NE(out.str().find("DrvDocumentProperties: result 1,"), std::string::npos) << out.str();
        EXPECT_TRUE(fs::exists(pages / "page-0.png"));
        if (report != nullptr) *report = out.str();
        return devmode;
    }

    // A copy of the DEVMODE with its collation field set.
    fs::path withCollation(const fs::path& devmode, int16_t collate)
    {
        std::string bytes = kv::test::fileBytes(devmode);
        auto* image = reinterpret_cast<uint8_t*>(bytes.data());
        DevModeLayout::putI16(image, DevModeLayout::kCollate, collate);
        DevModeLayout::setField(image, DevModeLayout::kCollateBit, true);
        const fs::path copy = m_root.path() / ("collate-" + std::to_string(collate) + ".bin");
        kv::test::writeFileBytes(copy, bytes);
        return copy;
    }

    // The Quillmark model with the printer making a job's copies only when
    // they are collated.
    fs::path copiesOnlyCollatedModel()
    {
        std::string text = kv::test::fileBytes(fs::path(KV_MODELS_SOURCE_DIR) / "quillmark-q30-q80.kvmodel");
        const std::string whole = "WholeJobCopies = value 1";
        const size_t at = text.find(whole);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) text.replace(at, whole.size(), "WholeJobCopies = value 0");
        const fs::path source = m_root.path() / "collated.kvmodel", model = m_root.path() / "collated.kvm";
        kv::test::writeFileBytes(source, text);
        const ProgramRun built = program(KVMODEL_TOOL_PATH, {source.string(), model.string()});
        EXPECT_EQ(built.status, 0) << built.out;
        return model;
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(SheetToJobTest, TheLandscapeSheetPrintsEveryPageTurnedWithThreeCopies)
{
    const fs::path devmode = landscapeDevMode();
    const std::string bytes = kv::test::fileBytes(devmode);
    ASSERT_GT(bytes.size(), 87u);
    EXPECT_EQ(bytes.substr(76, 2), std::string("\x02\x00", 2)) << "dmOrientation landscape";
    EXPECT_EQ(bytes.substr(86, 2), std::string("\x03\x00", 2)) << "dmCopies 3";

    const ProgramRun shown = program(KVDEVMODE_TOOL_PATH, {devmode.string()});
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(R"(key 265 \(eAttr_Orientation\) [^\n]*: 1 1 1 90\n)")))
        << shown.out;
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(R"(key 291 \(eAttr_Copies\) [^\n]*: 1 1 1 3\n)"))) << shown.out;
    EXPECT_NE(shown.out.find("taken whole by its driver:    yes"), std::string::npos) << shown.out;

    // kvprint and the rendering driver take it alike: every page landscape,
    // and the Quillmark printer makes the three copies of the whole job.
    const fs::path printed = m_root.path() / "job.pxl";
    const ProgramRun kvprint =
        program(KVPRINT_TOOL_PATH, {"--pages", "2", "--devmode", devmode.string(), "--output", printed.string()});
    ASSERT_EQ(kvprint.status, 0) << kvprint.out;
    // The example script, run where the DEVMODE is, as by hand.
    const fs::path rendered = m_root.path() / "rendered.pxl";
    int status = 0;
    const std::string gdisim = kv::test::runProgram("cd '" + m_root.path().string() + "' && " + GDISIM_TOOL_PATH +
            " --driver KVRNDR --output rendered.pxl '" + KV_GDISIM_SCRIPTS_DIR + "/devmode.gdi'",
        &status);
    ASSERT_EQ(status, 0) << gdisim;
    for (const fs::path& job : {printed, rendered}) {
        SCOPED_TRACE(job.filename().string());
        const JobFacts facts = factsOf(job);
        EXPECT_TRUE(facts.checked);
        EXPECT_EQ(facts.quantity, "3");
        EXPECT_EQ(facts.pages, 2u);
        EXPECT_EQ(facts.landscapePages, 2u);
        EXPECT_EQ(facts.pageEnds, std::vector<std::string>(2, "EndPage PageCopies=uint16(1)"));
    }
}

// With both sides on, turning the page swaps the binding: the settings'
// duplex goes from the long edge (2) to the short edge (1) while the public
// field stays, and the job binds at the short edge, on a printer whose
// settings groups were never stored.
TEST_F(SheetToJobTest, TurningAPagePrintedOnBothSidesSwapsItsBinding)
{
    const fs::path current = m_root.path() / "current.bin";
    std::ostringstream out, err;
    ASSERT_EQ(runKvdrvui({"devmode", "P", "--out", current.string()}, out, err), 0) << err.str();
    std::string bytes = kv::test::fileBytes(current);
    ASSERT_GE(bytes.size(), DevModeLayout::kPublicSize);
    auto* image = reinterpret_cast<uint8_t*>(bytes.data());
    DevModeLayout::putI16(image, DevModeLayout::kDuplex, 2);
    DevModeLayout::setField(image, DevModeLayout::kDuplexBit, true);
    const fs::path duplex = m_root.path() / "duplex.bin";
    kv::test::writeFileBytes(duplex, bytes);

    std::string report;
    const fs::path devmode = landscapeDevMode(duplex, &report);
    EXPECT_NE(report.find("\n253 Duplex: 2 -> 1\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("changed dmDuplex"), std::string::npos) << report;
    const ProgramRun shown = program(KVDEVMODE_TOOL_PATH, {devmode.string()});
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(R"(key 253 \(eAttr_Duplex\) [^\n]*: 1 1 1 1\n)"))) << shown.out;

    const fs::path job = m_root.path() / "job.pxl";
    const ProgramRun run =
        program(KVPRINT_TOOL_PATH, {"--pages", "2", "--devmode", devmode.string(), "--output", job.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string printed = kv::test::fileBytes(job);
    EXPECT_NE(printed.find("@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"), std::string::npos);
    EXPECT_EQ(factsOf(job).landscapePages, 2u);
}

// On a printer that makes a job's copies only when they are collated, the
// DEVMODE's collation decides: collated copies are the job's quantity,
// uncollated ones each page's copy count.
TEST_F(SheetToJobTest, CollationDecidesWhoMakesTheCopies)
{
    const fs::path devmode = landscapeDevMode();
    const fs::path model = copiesOnlyCollatedModel();
    const struct {
        int16_t collate;
        const char* quantity;
        const char* pageEnd;
    } cases[] = {
        {1, "3", "EndPage PageCopies=uint16(1)"},
        {0, "", "EndPage PageCopies=uint16(3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collate);
        const fs::path job = m_root.path() / "job.pxl";
        const ProgramRun run = program(KVPRINT_TOOL_PATH,
            {"--pages", "2", "--model", model.string(), "--devmode", withCollation(devmode, c.collate).string(),
                "--output", job.string()});
        ASSERT_EQ(run.status, 0) << run.out;
        const JobFacts facts = factsOf(job);
        EXPECT_TRUE(facts.checked);
        EXPECT_EQ(facts.quantity, c.quantity);
        EXPECT_EQ(facts.landscapePages, 2u);
        EXPECT_EQ(facts.pageEnds, std::vector<std::string>(2, c.pageEnd));
    }
}

// A DEVMODE that is not one, or whose private settings are the driver's but
// damaged, stops kvprint with one message and leaves no job file.
TEST_F(SheetToJobTest, ADevModeThatCannotBeTakenPrintsNothing)
{
    const std::string whole = kv::test::fileBytes(landscapeDevMode());
    std::string damaged = whole;
    for (size_t at = DevModeLayout::kSettings + 2; at < DevModeLayout::kSettings + 40; ++at)
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    std::string oversized = whole;
    DevModeLayout::putU16(reinterpret_cast<uint8_t*>(oversized.data()), DevModeLayout::kDriverExtraAt, 4000);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"short", whole.substr(0, 100), "is not a DEVMODE"},
        {"sizes past its end", oversized, "is not a DEVMODE"},
        {"damaged private settings", damaged, "its private settings are damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path devmode = m_root.path() / "bad.bin", job = m_root.path() / "bad.pxl";
        kv::test::writeFileBytes(devmode, c.bytes);
        const ProgramRun run = program(KVPRINT_TOOL_PATH, {"--devmode", devmode.string(), "--output", job.string()});
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(job));
    }
}

// The walkthrough `kvdrvui --help` prints, run line by line exactly as
// printed, in a folder that has the repository's tools beside it and the
// programs on the path: it installs the printer with its settings pages,
// and both printed jobs carry the sheet's change (every page turned, three
// copies).
TEST(KvdrvuiWalkthroughTest, TheHelpsWalkthroughRunsAsPrintedAndPrintsTheSheetsChange)
{
    kv::test::TempStateRoot root;
    std::ostringstream help, err;
    ASSERT_EQ(runKvdrvui({"--help"}, help, err), 0);
    const std::string heading = "One setting change from the sheet to a printed job, by hand:\n";
    const size_t at = help.str().find(heading);
    ASSERT_NE(at, std::string::npos) << help.str();
    std::vector<std::string> commands;
    std::istringstream lines(help.str().substr(at + heading.size()));
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");)
        commands.push_back(line.substr(2));
    ASSERT_EQ(commands.size(), 5u) << help.str();

    const fs::path work = root.path() / "work";
    fs::create_directories(work);
    fs::create_directory_symlink(fs::path(KV_SOURCE_DIR) / "tools", work / "tools");
    std::string path;
    for (const char* tool :
        {KVDRVUI_TOOL_PATH, KVDEVMODE_TOOL_PATH, KVPRINT_TOOL_PATH, PXLDUMP_TOOL_PATH, GDISIM_TOOL_PATH})
        path += fs::path(tool).parent_path().string() + ":";
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        int status = 0;
        const std::string out = kv::test::runProgram(
            "cd '" + work.string() + "' && PATH='" + path + "'\"$PATH\" && " + command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        if (command.starts_with("kvdrvui sheet")) {
            EXPECT_NE(out.find("DrvDocumentProperties: result 1,"), std::string::npos) << out;
        }
    }
    for (const char* job : {"job.pxl", "rendered.pxl"}) {
        SCOPED_TRACE(job);
        const JobFacts facts = factsOf(work / job);
        EXPECT_TRUE(facts.checked);
        EXPECT_EQ(facts.quantity, "3");
        EXPECT_GT(facts.pages, 0u);
        EXPECT_EQ(facts.landscapePages, facts.pages);
    }
    EXPECT_TRUE(fs::exists(work / "pages" / "page-0.png"));
}

}  // namespace
