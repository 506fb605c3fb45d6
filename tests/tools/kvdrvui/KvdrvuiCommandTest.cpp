// kvdrvui: installing the printer interface library with a printer, and the
// settings of the printer's driver object as the loaded library has them.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "platform/host/HostConfig.h"
#include "platform/spooler/SpoolerControl.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises the kvdrvui tool from the outside: what it prints, the status it ends with and the
// files it leaves. Tests run it either as a child process, where environment variables can be set
// for one run, or in process through runKvdrvui with captured streams. A printer has to be
// installed before its settings, sheets or DEVMODEs can be asked for, and the commands of one test
// build on the state left by the earlier ones. Throughout, status 0 is success, 1 a command that
// failed and 2 a wrong command line.
struct ToolRun {
    int status;
    std::string out, err;
};

// The arguments go without the program's name, so an empty vector is a run with no command. The
// streams are new in each call, so a later check never sees an earlier run's text.
ToolRun kvdrvui(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = runKvdrvui(args, out, err);
    return {status, out.str(), err.str()};
}

// The lines of the settings report that tell the stored groups and flags.
std::vector<std::string> headings(const std::string& report)
{
    std::vector<std::string> lines;
    std::istringstream in(report);
    // Details are indented in the report, so a first character other than a space marks a heading.
    // The empty check matters: line[0] of an empty string is the null character, and blank lines
    // would otherwise count as headings.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ' ') lines.push_back(line);
    return lines;
}

// The report without the objects' addresses, which differ from run to run.
std::string withoutAddresses(const std::string& report)
{
    // Turns "@ 0x7f3a10" into "@". Only lowercase hexadecimal digits are matched.
    return std::regex_replace(report, std::regex("@ 0x[0-9a-f]+"), "@");
}

// GoogleTest builds a new fixture object for each test, so printers and files made in one test are
// not carried to the next through m_root. Cases looped over inside one test do share it.
class KvdrvuiCommandTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
};

TEST_F(KvdrvuiCommandTest, InstallThenSettingsShowsTheTreeTheStoredGroupsAndTheFlags)
{
    int status = 0;
    const std::string tool = KVDRVUI_TOOL_PATH;
    // Install and settings run as separate processes here, so the second learns of the printer
    // only from what the first stored on disk. No --model is given: the .kvm file checked below is
    // the one the tool picks by itself.
    const std::string installed = kv::test::runProgram(tool + " install Q", &status);
    ASSERT_EQ(status, 0) << installed;
    EXPECT_EQ(installed, "installed Q\n");
    for (const char* file :
        {"libKVDRVUI.so", "libKVQMRES.so", "libKVQMRES.so.kvres", "libKVAPPFLAGS32.so", "quillmark-q30-q80.kvm"})
        EXPECT_TRUE(fs::is_regular_file(kv::platform::HostConfig::driverDirectory() / file)) << file;

    const std::string report = kv::test::runProgram(tool + " settings Q", &status);
    ASSERT_EQ(status, 0) << report;
    // The whole list is compared, so one more unindented line, or groups in another order, fails
    // the test.
    EXPECT_EQ(headings(report),
        (std::vector<std::string> {"printer Q (driver KV Quillmark Q30/Q80, port LPT1:)", "current settings",
            "stored group 365", "stored group 366", "stored group 368",
            "application flags 0x00000000: DEVMODE of 1172 bytes"}))
        << report;
    // Searches the full report, including the indented lines that headings drops.
    EXPECT_EQ(report.find("(none)"), std::string::npos) << report;

    // The flags are the running program's.
    const std::string flagged = kv::test::runProgram("KV_HOST_APPFLAGS_KVDRVUI=0x100 " + tool + " settings Q", &status);
    ASSERT_EQ(status, 0) << flagged;
    // With flag 0x100 the same printer's DEVMODE is 220 bytes instead of 1172, so the size shows
    // that the flag took effect as well as being printed.
    EXPECT_NE(flagged.find("application flags 0x00000100: DEVMODE of 220 bytes"), std::string::npos) << flagged;
}

TEST_F(KvdrvuiCommandTest, SettingsInProcessLoadsTheInstalledLibrary)
{
    ASSERT_EQ(kvdrvui({"install", "Office Quill", "--model", KV_TEST_MODEL_PATH}).status, 0);
    // Installing again over the same driver is fine.
    ASSERT_EQ(kvdrvui({"install", "Office Quill"}).status, 0);
    const ToolRun first = kvdrvui({"settings", "Office Quill"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("stored group 366"), std::string::npos);
    // The second run reads what the first stored.
    const ToolRun second = kvdrvui({"settings", "Office Quill"});
    ASSERT_EQ(second.status, 0) << second.err;
    // Apart from the addresses the two reports must match completely, so reading the stored
    // settings back may neither lose nor add a line.
    EXPECT_EQ(withoutAddresses(second.out), withoutAddresses(first.out));
}

TEST_F(KvdrvuiCommandTest, ErrorsAreOneLineAndChangeNothing)
{
    const fs::path notAModel = m_root.path() / "notes.kvm";
    // The file exists, so its row below fails on the content and not on a missing path.
    kv::test::writeFileBytes(notAModel, "not a driver data file");
    // This record is put straight into the spooler, bypassing the install command. It serves two
    // rows: its driver name makes install refuse it, and since nothing was installed, settings
    // finds the printer but no library.
    kv::platform::spooler::PrinterRecord other;
    other.name = u"Taken";
    other.driverName = u"KV Other";
    other.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(other);

    // The message is searched for within the error text, so a short one such as "usage: kvdrvui"
    // fixes only how the usage begins, while those ending in a newline fix the text up to the end
    // of the line.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"no command", {}, 2, "usage: kvdrvui"},
        {"no printer", {"settings"}, 2, "PRINTER is required\nusage: kvdrvui settings PRINTER\n"},
        {"an unknown command", {"remove", "Q"}, 2, "not expected: remove Q\nusage: kvdrvui"},
        {"a model without its file", {"install", "Q", "--model"}, 2,
            "--model: 1 required FILE missing\nusage: kvdrvui install PRINTER [--model FILE]\n"},
        {"settings of a printer that is not there", {"settings", "Nobody"}, 1, "no printer Nobody"},
        {"settings before the library is installed", {"settings", "Taken"}, 1, "KVDRVUI is not in the driver"},
        {"a model that is no driver data file", {"install", "Q", "--model", notAModel.string()}, 1,
            "is not a driver data file"},
        {"a printer of another driver", {"install", "Taken"}, 1, "uses another driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = kvdrvui(c.args);
        EXPECT_EQ(run.status, c.status);
        // Errors go to the error stream alone, whichever of the two failing statuses is returned.
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A failure is one line; a wrong command line is followed by the usage.
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
    // Checked after all the rows, so the refused installs of Q must not have left a printer record
    // behind.
    const auto printers = kv::platform::SpoolerControl::state().printers;
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, u"Taken");
}

}  // namespace

namespace {

TEST_F(KvdrvuiCommandTest, CapabilitiesFormsAndDevModesOfAnInstalledPrinter)
{
    ASSERT_EQ(kvdrvui({"install", "Quill", "--model", KV_TEST_MODEL_PATH}).status, 0);
    // Capability numbers may be decimal or hexadecimal, and the report prints them in hexadecimal:
    // 8 comes back as 0x0008 and 32 as 0x0020.
    const ToolRun caps = kvdrvui({"caps", "Quill", "8", "0x5048", "32", "16"});
    ASSERT_EQ(caps.status, 0) << caps.err;
    EXPECT_NE(caps.out.find("0x0008     220      0  DC_SIZE"), std::string::npos) << caps.out;
    EXPECT_NE(caps.out.find("tag 0x5049 \"KVGDI6\" \"syshnts.hlp\" \"hints_system\""), std::string::npos) << caps.out;
    // Capability 32 is one the driver does not answer: the result is -1, the failure value of
    // DeviceCapabilities, and a dash stands in place of a name.
    EXPECT_NE(caps.out.find("0x0020      -1      0  -"), std::string::npos) << caps.out;
    EXPECT_NE(caps.out.find("[0] \"Letter\""), std::string::npos) << caps.out;

    const ToolRun forms = kvdrvui({"forms", "Quill"});
    ASSERT_EQ(forms.status, 0) << forms.err;
    // Form sizes are in thousandths of a millimetre: 215900 / 25400 is 8.5 inches and 279400 /
    // 25400 is 11, the Letter sheet.
    EXPECT_NE(forms.out.find("builtin       -      yes   215900 x 279400  Letter\n"), std::string::npos) << forms.out;

    const fs::path defaults = m_root.path() / "default.dm", converted = m_root.path() / "converted.dm";
    const ToolRun made = kvdrvui({"devmode", "Quill", "--default", "--out", defaults.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("result 1"), std::string::npos) << made.out;
    // Feeds the saved default back in for conversion. A DEVMODE already in the driver's own format
    // has to come out byte for byte the same.
    const ToolRun back =
        kvdrvui({"devmode", "Quill", "--in", defaults.string(), "--convert", "--out", converted.string()});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(kv::test::fileBytes(converted), kv::test::fileBytes(defaults));
    // DC_SIZE above gave 220 bytes for the public part, so 952 bytes of driver data follow it in
    // the file.
    EXPECT_EQ(kv::test::fileBytes(converted).size(), 1172u);

    for (const auto& args : std::vector<std::vector<std::string>> {
             {"caps", "Quill", "x"}, {"forms", "Quill", "extra"}, {"devmode", "Quill", "--fmode"}})
        EXPECT_EQ(kvdrvui(args).status, 2) << args[0];
}

// The settings plug-in's own pages: the general page (template 1000, the
// sheet's fourth tab) turned to landscape with three copies by the example
// scripts, confirmed and cancelled; the settings that changed are listed by
// key.
TEST_F(KvdrvuiCommandTest, TheSettingsPagesTurnThePageAndSetTheCopiesInTheReturnedDevMode)
{
    ASSERT_EQ(kvdrvui({"install", "Quill", "--model", KV_TEST_MODEL_PATH}).status, 0);
    const fs::path stored = m_root.path() / "stored.dm", storedAfter = m_root.path() / "stored-after.dm";
    // Taken before any sheet is opened, as the reference for the comparison after the loop.
    ASSERT_EQ(kvdrvui({"devmode", "Quill", "--out", stored.string()}).status, 0);

    const struct {
        const char* name;
        const char* script;
        // 1 and 2 are the Windows IDOK and IDCANCEL, telling how the sheet was closed. The comma
        // keeps "result 1" from matching a longer number.
        const char* result;
        bool written;
    } cases[] = {
        {"confirmed", "landscape.txt", "result 1,", true}, {"cancelled", "landscape-cancel.txt", "result 2,", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = fs::path(KV_KVDRVUI_EXAMPLES_DIR) / c.script;
        // The name comes from the case: confirmed.dm is used again below as the input of another
        // sheet.
        const fs::path devmode = m_root.path() / (std::string(c.name) + ".dm");
        const ToolRun shown =
            kvdrvui({"sheet", "Quill", "--document", "--script", script.string(), "--out", devmode.string()});
        ASSERT_EQ(shown.status, 0) << shown.err << shown.out;
        EXPECT_NE(shown.out.find(std::string("DrvDocumentProperties: ") + c.result), std::string::npos) << shown.out;
        // A cancelled sheet ends with status 0 yet writes no file, even though --out was given.
        ASSERT_EQ(fs::exists(devmode), c.written);
        if (!c.written) {
            EXPECT_NE(shown.out.find("\nno setting changed\n"), std::string::npos) << shown.out;
            continue;
        }
        // The driver's own setting holds the angle in degrees, while the public dmOrientation
        // field checked below holds 2 for landscape.
        EXPECT_NE(shown.out.find("\n265 Orientation: 0 -> 90\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("\n291 Copies: 1 -> 3\n"), std::string::npos) << shown.out;
        const std::string bytes = kv::test::fileBytes(devmode);
        // The last byte read below is number 87.
        ASSERT_GT(bytes.size(), 87u);
        // dmDeviceName fills 64 bytes, four 16-bit fields reach 72 and dmFields reaches 76, where
        // dmOrientation starts. Five 16-bit fields later, at 86, comes dmCopies. The explicit
        // length keeps the zero byte, at which a plain C string would end.
        EXPECT_EQ(bytes.substr(76, 2), std::string("\x02\x00", 2)) << "dmOrientation landscape";
        EXPECT_EQ(bytes.substr(86, 2), std::string("\x03\x00", 2)) << "dmCopies 3";
        EXPECT_NE(shown.out.find("changed dmOrientation: 1 -> 2"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("changed dmCopies: 1 -> 3"), std::string::npos) << shown.out;
    }
    // Neither sheet stored anything with the printer.
    ASSERT_EQ(kvdrvui({"devmode", "Quill", "--out", storedAfter.string()}).status, 0);
    EXPECT_EQ(kv::test::fileBytes(storedAfter), kv::test::fileBytes(stored));

    // The DEVMODE given goes in: the sheet starts from landscape.
    const fs::path script = m_root.path() / "none.script";
    // The script only presses OK, so landscape in again.dm can have come only from the file given
    // with --in.
    kv::test::writeFileBytes(script, "ok\n");
    const ToolRun again = kvdrvui({"sheet", "Quill", "--document", "--script", script.string(), "--in",
        (m_root.path() / "confirmed.dm").string(), "--out", (m_root.path() / "again.dm").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(kv::test::fileBytes(m_root.path() / "again.dm").substr(76, 2), std::string("\x02\x00", 2));
    EXPECT_EQ(kvdrvui({"sheet", "Quill", "--device", "--out", "x.dm"}).status, 2);
    // The command line is well formed and the file is missing, hence 1 and not the 2 of the line
    // above.
    EXPECT_EQ(kvdrvui({"sheet", "Quill", "--document", "--in", (m_root.path() / "missing.dm").string()}).status, 1);
}

// The steps that move spin controls, track bars, the mouse and the arrow
// keys, and answer message boxes: each is taken, and the copies' arrows
// count the copies up; a malformed step names its line.
TEST_F(KvdrvuiCommandTest, TheSheetScriptSpinsSlidesClicksKeysAndAnswers)
{
    ASSERT_EQ(kvdrvui({"install", "Quill", "--model", KV_TEST_MODEL_PATH}).status, 0);
    const fs::path script = m_root.path() / "steps.script", devmode = m_root.path() / "steps.dm";
    // Control 9999 is named on purpose: a step without its control is reported, but the script
    // goes on and the run still succeeds. The spin of 2 takes the copies from 1 to 3.
    kv::test::writeFileBytes(script,
        "page 0\nkey 2010 right\nkey 2010 left\npage 3\nspin 1022 2\nclick 1032 5 5\nslide 9999 5\n"
        "answer yes\nok\n");
    const ToolRun shown =
        kvdrvui({"sheet", "Quill", "--document", "--script", script.string(), "--out", devmode.string()});
    ASSERT_EQ(shown.status, 0) << shown.err << shown.out;
    EXPECT_NE(shown.out.find("DrvDocumentProperties: result 1,"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("changed dmCopies: 1 -> 3"), std::string::npos) << shown.out;
    EXPECT_EQ(kv::test::fileBytes(devmode).substr(86, 2), std::string("\x03\x00", 2)) << "dmCopies 3";
    // Every step reached its control but the one no page has.
    EXPECT_NE(shown.out.find("no control 9999"), std::string::npos) << shown.out;
    for (const char* id : {"2010", "1022", "1032"})
        EXPECT_EQ(shown.out.find(std::string("no control ") + id), std::string::npos) << shown.out;

    for (const char* step : {"spin 1022", "spin 1022 x", "slide 6022", "click 2021 30", "click 2021 30 y",
             "key 2010 up", "key 2010", "answer maybe", "answer", "answer yes no"}) {
        SCOPED_TRACE(step);
        kv::test::writeFileBytes(script, std::string(step) + "\nok\n");
        const ToolRun bad = kvdrvui({"sheet", "Quill", "--document", "--script", script.string()});
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find(std::string("line 1 is not a step: ") + step), std::string::npos) << bad.err;
    }
}

// The settings plug-in's pages for each model: the colour variant's
// document sheet adds the colour page to the four, and the colour page's
// options open with the printer's choices.
TEST_F(KvdrvuiCommandTest, TheColourVariantsDocumentSheetShowsTheColourPage)
{
    const struct {
        const char* name;
        const char* model;
        // Also selects the script below: 5 means that the colour page is there.
        int pages;
    } cases[] = {{"Quill", KV_TEST_MODEL_PATH, 4}, {"Colour Quill", KV_TEST_COLOUR_MODEL_PATH, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kvdrvui({"install", c.name, "--model", c.model}).status, 0);
        // One directory for each printer, so the first one's pictures cannot satisfy the checks on
        // the second.
        const fs::path script = m_root.path() / "colour.script", pictures = m_root.path() / c.name;
        // The first ok closes the options that 13004 opens, the second closes the sheet.
        kv::test::writeFileBytes(script, c.pages == 5 ? "page 3\npress 13003\npress 13004\nok\nok\n" : "ok\n");
        const ToolRun shown =
            kvdrvui({"sheet", c.name, "--document", "--script", script.string(), "--png", pictures.string()});
        ASSERT_EQ(shown.status, 0) << shown.err << shown.out;
        EXPECT_NE(shown.out.find("DrvDocumentProperties: result 1,"), std::string::npos) << shown.out;
        // Runs one page past the larger count, so a surplus picture fails too: page-4 must be
        // absent for Quill and page-5 for both.
        for (int page = 0; page < 6; ++page)
            EXPECT_EQ(fs::exists(pictures / ("page-" + std::to_string(page) + ".png")), page < c.pages) << page;
        if (c.pages == 5) {
            EXPECT_NE(shown.out.find("Colour Options"), std::string::npos) << "the options opened: " << shown.out;
            // The shortened number catches a report about 13003 as well as 13004.
            EXPECT_EQ(shown.out.find("no control 1300"), std::string::npos) << shown.out;
        }
    }
}

TEST_F(KvdrvuiCommandTest, SheetPlaysAScriptAndWritesThePagesPictures)
{
    ASSERT_EQ(kvdrvui({"install", "Quill", "--model", KV_TEST_MODEL_PATH}).status, 0);
    // The stand-in page under the name the model lists for its plug-in.
    const fs::path directory = kv::platform::HostConfig::driverDirectory();
    fs::copy_file(KV_TEST_PAGE_PLUGIN_PATH, directory / "libKVUIPLG.so", fs::copy_options::overwrite_existing);
    // Without overwrite_existing, copy_file throws if the target is already there.
    fs::copy_file(KV_TEST_PAGE_PLUGIN_PATH ".kvres", directory / "libKVUIPLG.so.kvres");
    const fs::path script = m_root.path() / "landscape.script", pictures = m_root.path() / "pictures";
    kv::test::writeFileBytes(script, "# turn the page\npage 0\npress 101\nok\n");

    const ToolRun shown =
        kvdrvui({"sheet", "Quill", "--document", "--script", script.string(), "--png", pictures.string()});
    ASSERT_EQ(shown.status, 0) << shown.err << shown.out;
    EXPECT_NE(shown.out.find("DrvDocumentProperties: result 1,"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("changed dmOrientation: 1 -> 2"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("dialog: "), std::string::npos) << shown.out;
    const std::string png = kv::test::fileBytes(pictures / "page-0.png");
    ASSERT_GT(png.size(), 8u);
    // A PNG file begins with the byte 0x89, so the letters start at offset 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(pictures / "page-1.png"));

    // Without a script the sheet is cancelled and nothing changes.
    const ToolRun cancelled = kvdrvui({"sheet", "Quill", "--document"});
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_NE(cancelled.out.find("result 2"), std::string::npos) << cancelled.out;
    EXPECT_NE(cancelled.out.find("no DEVMODE field changed"), std::string::npos) << cancelled.out;

    kv::test::writeFileBytes(script, "press 101\nwave\nok\n");
    const ToolRun bad = kvdrvui({"sheet", "Quill", "--document", "--script", script.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 2 is not a step: wave"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());

    // A sheet needs exactly one of --document and --device, and --png needs its directory.
    for (const auto& args : std::vector<std::vector<std::string>> {{"sheet", "Quill"},
             {"sheet", "Quill", "--document", "--device"}, {"sheet", "Quill", "--document", "--png"}})
        EXPECT_EQ(kvdrvui(args).status, 2) << args.size();
}

}  // namespace
