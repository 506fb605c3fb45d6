/*
 * Checks how a command line in the Windows manner becomes a ToolboxCommandLine record. Most cases
 * run from a table: a line is parsed into a fresh record, described() flattens that record into
 * one string, and the string is compared with the expected one. Parsing consumes the atoms it
 * reads, so the atom cases get a new TableAtoms each time and also count what is left in it. Other
 * cases go through the parser's two-argument form, which works on the global atoms, and through
 * WindowsCommandLine, whose output must survive being parsed again.
 */
#include "toolbox/app/ToolboxCommandLine.h"

#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// An atom table of the test: "deleting" an atom takes it out.
class TableAtoms final : public CommandLineAtoms {
public:
    explicit TableAtoms(std::map<ATOM, std::string> texts) : m_texts(std::move(texts)) { }
    // Copies at most size - 1 characters and a terminating zero, so size must be at least 1. An
    // unknown atom leaves both the buffer and the table as they were.
    bool TakeAtom(ATOM atom, char* buffer, int size) override
    {
        auto it = m_texts.find(atom);
        if (it == m_texts.end()) return false;
        std::string text = it->second.substr(0, static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        m_texts.erase(it);
        return true;
    }
    size_t Left() const { return m_texts.size(); }

private:
    std::map<ATOM, std::string> m_texts;
};

// The record in one line: its set flags, then "printer|port".
std::string described(const ToolboxCommandLine& c)
{
    // Flags appear in the order of the calls below, not in that of the command line, and expected
    // strings must follow it. The space before the printer name is there even without flags, hence
    // expectations such as " |LPT1".
    std::string flags;
    auto flag = [&](int on, const char* name) {
        if (on) flags += flags.empty() ? name : std::string(" ") + name;
    };
    flag(c.idleExit, "idle");
    flag(c.handOver, "handover");
    flag(c.startHidden, "hidden");
    flag(c.noPrinterGiven, "noprinter");
    flag(c.atoms, "atoms");
    flag(c.closeRunningToolbox, "killall");
    flag(c.allowSecondInstance, "second");
    return flags + " " + c.printerName + "|" + c.portText;
}

TEST(ToolboxCommandLineTest, SwitchesAndThePrinterArgument)
{
    // In "-D LPT1:,Quill" the comma parts the port from the printer, and LPT1: loses its colon
    // while \\srv\quill: keeps it. A "model?" in front is dropped and the rest is the printer, but
    // behind a comma it leaves both names empty. -C alone leaves noprinter set, whereas -K, -I and
    // -D clear it.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"", "noprinter |"},
        {"Killall", "killall |"},
        {"kILLALL", "killall |"},
        {"Killall \"-K\"", "idle |"},  // not the whole line
        {"-K -J", "noprinter |"},      // nothing counts before the first double quote
        {"\"-K\"", "idle |"},
        {"\"-k\"", "idle |"},
        {"-J \"-I\"", "hidden |"},
        {"\"-C\"", "noprinter second |"},
        {"\"-J\" \"-D LPT1:,Quill\"", "idle handover Quill|LPT1"},
        {"\"-D LPT1:\"", " |LPT1"},
        {"\"-D LPT1:,\"", " |LPT1"},
        {"\"-D \\\\srv\\quill:,Quill\"", " Quill|\\\\srv\\quill:"},
        {"\"-D LPT1:,Quill,ignored\"", " Quill|LPT1"},
        {"\"-D model? Quill Office\"", " Quill Office|"},
        {"\"-D LPT1:,Quill model?\"", " |"},
        {"\"-D model?\"", " |"},
        {"\"-D\" \"-K\"", "idle |"},  // an empty argument changes nothing
        {"\"-X\" \"-I\" \"-C\"", "hidden second |"},
        {"\"-K", "idle |"},         // no closing quote ends the parsing after the switch
        {"\"-K \"-I\"", "idle |"},  // the opening quote of -I closed -K
        {"\"-I\"-K", "hidden |"},   // no further quote after the closing one
        {"\"-", "noprinter |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // With no atoms in the table, the names can only come from the line itself.
        TableAtoms none({});
        ToolboxCommandLine record;
        ParseToolboxCommandLine(c.line, record, none);
        EXPECT_EQ(described(record), c.expected);
    }
}

TEST(ToolboxCommandLineTest, AtomsNameThePortAndThePrinter)
{
    // The first number names the port and the second the printer, each handled on its own: when
    // 49999 isn't found, the printer is still read and one atom stays behind. Numbers are cut to
    // 16 bits, so 114688 - 65536 = 49152 finds the port.
    const struct {
        const char* line;
        const char* expected;
        size_t atomsLeft;
    } cases[] = {
        {"\"-Da 49152,49153\"", "atoms Quill|LPT2", 0},
        {"\"-DA 49152\"", "atoms |LPT2", 1},
        {"\"-Da 0,49153\"", "atoms Quill|", 1},
        {"\"-Da 65536,49153\"", "atoms Quill|", 1},       // low 16 bits 0: no atom
        {"\"-Da 114688,49153\"", "atoms Quill|LPT2", 0},  // 0x1C000: atom 0xC000
        {"\"-Da 49999,49153\"", "atoms Quill|", 1},       // an unknown atom is left alone
        {"\"-Da x,y\"", "atoms |", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TableAtoms table({{49152, "LPT2:"}, {49153, "Quill"}});
        ToolboxCommandLine record;
        ParseToolboxCommandLine(c.line, record, table);
        EXPECT_EQ(described(record), c.expected);
        EXPECT_EQ(table.Left(), c.atomsLeft);
    }
}

TEST(ToolboxCommandLineTest, LongTextsAreCutToTheirFields)
{
    std::string printer(300, 'p'), port(300, 'q');
    // The text before the printer name takes 4 + 300 + 1 = 305 characters, so 206 of its 300 reach
    // the working copy. The cut to 63 therefore comes from the record's field and not from the
    // copy's end.
    std::string line = "\"-D " + port + "," + printer + "\"";
    ToolboxCommandLine record;
    ParseToolboxCommandLine(line.c_str(), record);
    EXPECT_EQ(std::string(record.portText), port.substr(0, 255));
    // The working copy ends at 511 characters, inside the printer name.
    EXPECT_EQ(std::string(record.printerName), printer.substr(0, 63));

    std::string late = std::string(520, ' ') + "\"-K\"";
    // The switch starts behind 520 blanks, beyond the working copy, and isn't seen. The record
    // still holds the long names from above, so the empty result also shows that parsing resets
    // it.
    ParseToolboxCommandLine(late.c_str(), record);
    EXPECT_EQ(described(record), "noprinter |");
}

TEST(ToolboxCommandLineTest, GlobalAtomsAreReadAndDeleted)
{
    kv::test::TempStateRoot root;
    ATOM port = GlobalAddAtomA("LPT1:");
    ATOM printer = GlobalAddAtomA("Quill Office");
    ASSERT_NE(port, 0);
    ASSERT_NE(printer, 0);
    std::string line = "\"-J\" \"-Da " + std::to_string(port) + "," + std::to_string(printer) + "\"";
    ToolboxCommandLine record;
    ParseToolboxCommandLine(line.c_str(), record);
    EXPECT_EQ(described(record), "idle handover atoms Quill Office|LPT1");
    // Each atom was added once, so a single delete is enough to make the lookup return 0.
    EXPECT_EQ(GlobalFindAtomA("LPT1:"), 0);
    EXPECT_EQ(GlobalFindAtomA("Quill Office"), 0);
}

TEST(ToolboxCommandLineTest, ProgramArgumentsBecomeAWindowsCommandLine)
{
    // Arguments that start with a dash are put in quotes, because the parser skips what stands
    // before the first double quote. Killall stays bare, since it counts only as the whole line.
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{"Killall"}, "Killall"},
        {{"-J", "-D LPT1:,Quill"}, "\"-J\" \"-D LPT1:,Quill\""},
        {{"-ns", "extra"}, "\"-ns\" extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WindowsCommandLine(c.arguments), c.line);
    }
    ToolboxCommandLine record;
    ParseToolboxCommandLine(WindowsCommandLine({"-J", "-D LPT1:,Quill"}).c_str(), record);
    EXPECT_EQ(described(record), "idle handover Quill|LPT1");
}

}  // namespace
