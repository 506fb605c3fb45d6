// kvfonts run in process on a printer of the simulated spooler: an install
// of two font metrics files and a cartridge into the first DIMM storage, the
// storages as the engine reads them, a description file's dump, and one
// line for each bad command, printer or file.
#include "tests/driverui/DriverObjectHarness.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FontMetricsFiles.h"
#include "tools/kvfonts/KvfontsCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::test::pcmBytes;
using kv::test::pfmBytes;
using kv::test::pfmRecord;

// Checks what kvfonts reports and returns by calling its entry point with captured streams, so a
// test sees the exit status, the report and the error text apart. The fixture sets up a driver and
// a printer first, then each test writes its input files with one helper and picks blocks out of
// the report with another. In the first test install, list and dump run in that order on the same
// storage, and each later step is compared with what install printed. The other two tests cover
// files that can't be installed and commands that fail outright.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome kvfonts(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = runKvfonts(args, out, err);
    return {status, out.str(), err.str()};
}

// Only the spooler's driver and printer of the harness: kvfonts starts the
// driver's side of the process itself.
class KvfontsTest : public kv::test::DriverObjectHarness {
protected:
    void SetUp() override
    {
        // The driver goes in before the printer, which names it. A failed assertion here is fatal,
        // so the test body doesn't run.
        ASSERT_TRUE(installDriver(kDriver));
        ASSERT_TRUE(addPrinter(kPrinter, kDriver));
        m_folder = m_root.path() / "chosen";
        fs::create_directories(m_folder);
        fs::create_directories(kv::platform::HostConfig::driverDirectory());
    }
    // Replaces the harness's own teardown with nothing, to match a SetUp that doesn't call the
    // harness's either.
    void TearDown() override { }

    // Returns the full path of the written file, ready to be passed as an argument. A second call
    // with the same name replaces the first file.
    std::string put(const std::string& name, const std::string& bytes)
    {
        kv::test::writeFileBytes(m_folder / name, bytes);
        return (m_folder / name).string();
    }
    // The line of `text` that starts with `first` and the indented lines
    // after it.
    static std::vector<std::string> section(const std::string& text, const std::string& first)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            // An unindented line decides anew whether the section is open, while an indented one
            // keeps the state. With first "storage 6 DIMM 1 ", the fonts below that line are kept
            // until the next unindented line closes it. No match gives an empty vector.
            if (line.rfind("  ", 0) != 0) inside = line.rfind(first, 0) == 0;
            if (inside) lines.push_back(line);
        }
        return lines;
    }

    fs::path m_folder;
};

TEST_F(KvfontsTest, TwoMetricsFilesAndACartridgeLandInTheFirstDimmAsTheEngineReadsThem)
{
    const std::string alpha = put("alpha.pfm", pfmBytes("!9R!Alpha!", 0, "", "Alpha"));
    const std::string beta = put("beta.pfm", pfmBytes("!19U!Beta!", 204, "", "Beta"));
    const std::string office = put("office.pcm", pcmBytes({pfmRecord(pfmBytes("!9R!Gamma!", 0, "", "Gamma"))}));
    const Outcome installed = kvfonts({"install", "Quill One", "--name", "Office fonts", alpha, beta, office});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto taken = section(installed.out, "storage 6 DIMM 1 ");
    // One storage line and three fonts. The assertion is fatal because the lines below index up to
    // taken[3].
    ASSERT_EQ(taken.size(), 4u) << installed.out;
    // The folder and file name are left open and just the .kvd ending is fixed. The quotes matter
    // later, when the path for dump is cut from between them. The expected name is not the one
    // given with --name.
    EXPECT_TRUE(std::regex_match(
        taken[0], std::regex("storage 6 DIMM 1 disabled 0 path \".*\\.kvd\" name \"Office Cartridge\"")))
        << taken[0];
    // Fonts are expected in the reverse of the order given: the cartridge's Gamma, then Beta, then
    // Alpha. Beta, built with 204 where the others have 0, has its two codes the other way round.
    EXPECT_EQ(taken[1], "  font \"Gamma\" selection \"Gamma\" codes 209 210");
    EXPECT_EQ(taken[2], "  font \"Beta\" selection \"Beta\" codes 210 209");
    EXPECT_EQ(taken[3], "  font \"Alpha\" selection \"Alpha\" codes 209 210");
    // Without a converter no font has a screen font.
    EXPECT_NE(installed.out.find("no screen font: Alpha\n"), std::string::npos) << installed.out;
    EXPECT_EQ(installed.out.find("unreadable"), std::string::npos);

    const Outcome listed = kvfonts({"list", "Quill One"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto storage = section(listed.out, "storage 6 DIMM 1 ");
    ASSERT_EQ(storage.size(), 4u) << listed.out;
    // Both lines are cut to the length taken has before its name, so number, state and path must
    // agree and whatever list prints after the path is not compared.
    EXPECT_EQ(storage[0].substr(0, taken[0].find(" name")), taken[0].substr(0, taken[0].find(" name")));
    // Install ends a font line with codes and list with character sets, so each is cut before that
    // part and just the font and selection are compared.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(
            storage[i].substr(0, storage[i].find(" character sets")), taken[i].substr(0, taken[i].find(" codes")));
    EXPECT_EQ(
        section(listed.out, "storage 7 DIMM 2 "), (std::vector<std::string> {"storage 7 DIMM 2 disabled 0 path none"}));
    EXPECT_EQ(section(listed.out, "storage 0 ROM 1 ").size(), 1u);

    // The storage's file dumps with its header and every font.
    const std::string file =
        taken[0].substr(taken[0].find("path \"") + 6, taken[0].find("\" name") - taken[0].find("path \"") - 6);
    const Outcome dumped = kvfonts({"dump", file});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("save count 1 name \"Office Cartridge\" vendor \"KV Ketterby Lab\" fonts 3\n"),
        std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find(taken[2] + "\n"), std::string::npos);
}

TEST_F(KvfontsTest, RefusedAndUnreadableFilesAreListedAndAnInstallOfNothingFails)
{
    // The selection string starts with an escape character instead of the "!9R!" form of the
    // installed fonts. The report names this file by its font, but the short one, which yields no
    // font name, by its path.
    const std::string refused = put("refused.pfm", pfmBytes("\x1B(8U", 0, "", "Refused"));
    const std::string shortFile = put("short.pfm", "too short");
    const Outcome run = kvfonts({"install", "Quill One", refused, shortFile});
    EXPECT_EQ(run.status, 1);
    // No storage line may appear, since neither file gave a font to store.
    EXPECT_EQ(run.out.find("storage "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("refused: Refused  ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("unreadable: " + shortFile + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kvfonts: no font was installed\n"), std::string::npos) << run.err;
}

TEST_F(KvfontsTest, EachBadCommandPrinterOrFileGivesOneLine)
{
    // A good file, so that the install cases can fail just on the printer or on the missing file
    // beside it.
    const std::string good = put("good.pfm", pfmBytes("!9R!Good!", 0));
    put("short.kvd", "KVD");
    // The explicit lengths keep the zero bytes, which would otherwise end the literals. The file
    // has 4 + 4 + 40 + 3 = 51 bytes, and the FF at offset 4 is the length 255 that the message
    // quotes.
    put("long.kvd", std::string(4, '\0') + std::string("\xFF\x00\x00\x00", 4) + std::string(40, '\0') + "KVD");
    // Here the length is 0x24, or 36, which fits in the 48 bytes, so the dump gets as far as the
    // missing KVD at the end.
    put("open.kvd", std::string(4, '\0') + std::string("\x24\x00\x00\x00", 4) + std::string(40, '\0'));
    // Status 2 goes with a command line that can't be parsed, status 1 with a well-formed one
    // whose printer or file is at fault.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{}, 2, "kvfonts: A subcommand is required"},
        {{"install", "Quill One"}, 2, "kvfonts: FILE is required"},
        {{"list"}, 2, "kvfonts: PRINTER is required"},
        {{"dump", "a.kvd", "b.kvd"}, 2, "kvfonts: The following argument was not expected: b.kvd"},
        {{"install", "Nobody", good}, 1, "kvfonts: no printer Nobody"},
        {{"list", "Nobody"}, 1, "kvfonts: no printer Nobody"},
        {{"install", "Quill One", good, (m_folder / "gone.pfm").string()}, 1,
            "kvfonts: " + (m_folder / "gone.pfm").string() + ": no such file"},
        {{"dump", (m_folder / "gone.kvd").string()}, 1,
            "kvfonts: " + (m_folder / "gone.kvd").string() + ": no such file"},
        {{"dump", (m_folder / "short.kvd").string()}, 1,
            "kvfonts: " + (m_folder / "short.kvd").string() + ": shorter than the 36-byte header"},
        {{"dump", (m_folder / "long.kvd").string()}, 1,
            "kvfonts: " + (m_folder / "long.kvd").string() + ": its length 255 does not fit its 51 bytes"},
        {{"dump", (m_folder / "open.kvd").string()}, 1,
            "kvfonts: " + (m_folder / "open.kvd").string() + ": it does not end in KVD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome run = kvfonts(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.line);
        // With status 1 the line must be the whole error text; with status 2 just the first line
        // is fixed, as the usage follows.
        if (c.status == 1) {
            EXPECT_EQ(run.err, c.line + "\n");
        } else {
            // The fault, then the usage of the command.
            EXPECT_NE(run.err.find("\nusage: kvfonts " + (c.args.empty() ? std::string("install") : c.args[0])),
                std::string::npos)
                << run.err;
        }
        // Holds for the install with one good and one missing file too: it fails before any report
        // is printed.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
