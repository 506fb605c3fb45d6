// psdsc: the framing taken off a job, the DSC structure listed, every
// structure fault found at its line, and the program's exits.
#include "tests/support/RunProgram.h"
#include "tools/psdsc/PsdscReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace psdsc_test {

// A well-formed job, one line per entry; the faults below edit it.
std::vector<std::string> goodLines()
{
    return {
        "%!PS-Adobe-3.0",                        // 1
        "%%Title: Sample",                       // 2
        "%%Pages: (atend)",                      // 3
        "%%DocumentSuppliedResources: (atend)",  // 4
        "%%EndComments",                         // 5
        "%%BeginProlog",                         // 6
        "%%BeginResource: procset P 1 0",        // 7
        "/P 1 dict def",                         // 8
        "%%EndResource",                         // 9
        "%%EndProlog",                           // 10
        "%%BeginSetup",                          // 11
        "%%EndSetup",                            // 12
        "%%Page: 1 1",                           // 13
        "%%BeginPageSetup",                      // 14
        "%%EndPageSetup",                        // 15
        "showpage",                              // 16
        "%%PageTrailer",                         // 17
        "%%Trailer",                             // 18
        "%%DocumentSuppliedResources:",          // 19
        "%%+ procset P 1 0",                     // 20
        "%%Pages: 1",                            // 21
        "%%EOF",                                 // 22
    };
}

std::string joined(const std::vector<std::string>& lines, const char* end = "\r\n")
{
    // The last line gets an ending too, so the text never stops in the middle of a line.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

TEST(PsdscTest, AWellFormedJobListsItsStructure)
{
    std::string listing;
    psdsc::Problem problem;
    psdsc::Options options;
    options.check = true;
    // The three line endings must give the same listing, line numbers included, so CR LF has to
    // count as one ending and not two. The listing string is reused between the rounds, which
    // works only if read replaces its content.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        // Shows the code of the first character: 10 is LF, while 13 stands for CR LF or a lone CR.
        SCOPED_TRACE(static_cast<int>(end[0]));
        ASSERT_TRUE(psdsc::read(joined(goodLines(), end), options, listing, problem)) << problem.message;
        EXPECT_EQ(listing,
            "%!PS-Adobe-3.0\n"
            "header\n"
            "  Title: Sample\n"
            "  Pages: (atend)\n"
            "  DocumentSuppliedResources: (atend)\n"
            "end of the header at line 5\n"
            "prolog at line 6\n"
            "  resource procset P 1 0, lines 7 to 9\n"
            "end of the prolog at line 10\n"
            "setup at line 11\n"
            "end of the setup at line 12\n"
            "page 1 (1 1) at line 13\n"
            "trailer at line 18\n"
            "  DocumentSuppliedResources: \n"
            "  + procset P 1 0\n"
            "  Pages: 1\n"
            "%%EOF at line 22\n"
            "1 page, 1 resource\n");
    }
}

TEST(PsdscTest, CommentTextReachesTheListingWithoutControls)
{
    // A job's comments are outside text: escape characters, C1 controls (UTF-8
    // C2 9B is the terminal's CSI) and bytes that are not UTF-8 are escaped.
    std::vector<std::string> lines = goodLines();
    // The literal is split after \x9B because the digits 3 and 1 that follow would otherwise be
    // read as part of the hex escape.
    lines[1] = "%%Title: A\x1B[2J\xC2\x9B"
               "31mB\xFF caf\xC3\xA9";
    std::string listing;
    psdsc::Problem problem;
    ASSERT_TRUE(psdsc::read(joined(lines), psdsc::Options {}, listing, problem)) << problem.message;
    // The last word shows the other side of the rule: C3 A9 is valid UTF-8 for a printable letter
    // and passes unchanged, whereas FF alone is written as \xFF.
    EXPECT_NE(listing.find("  Title: A\\x1B[2J\\xC2\\x9B31mB\\xFF caf\xC3\xA9\n"), std::string::npos) << listing;
}

TEST(PsdscTest, CheckFindsEachStructureFaultAtItsLine)
{
    const struct {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        size_t line;
        const char* message;
    } cases[] = {
        {"a page ordinal out of sequence", [](auto& l) { l[12] = "%%Page: 1 2"; }, 13, "out of sequence"},
        {"a second page numbered 1", [](auto& l) { l.insert(l.begin() + 17, "%%Page: 1 1"); }, 18, "out of sequence"},
        {"a trailer page count unlike the pages", [](auto& l) { l[20] = "%%Pages: 2"; }, 21, "2 in the trailer"},
        {"a resource not ended", [](auto& l) { l.erase(l.begin() + 8); }, 7, "not ended"},
        {"a resource ended twice", [](auto& l) { l.insert(l.begin() + 9, "%%EndResource"); }, 10,
            "without %%BeginResource"},
        {"an (atend) comment not given", [](auto& l) { l.erase(l.begin() + 20); }, 3, "not given in the trailer"},
        {"no %%EOF", [](auto& l) { l.pop_back(); }, 21, "no %%EOF"},
        {"the setup before the prolog",
            [](auto& l) {
                l.erase(l.begin() + 10, l.begin() + 12);
                l.insert(l.begin() + 5, {"%%BeginSetup", "%%EndSetup"});
            },
            8, "out of order"},
        {"a page inside the setup", [](auto& l) { l.insert(l.begin() + 11, "%%Page: 1 1"); }, 12, "inside the setup"},
        {"a page setup not ended", [](auto& l) { l.erase(l.begin() + 14); }, 16, "out of order"},
        {"text after %%EOF", [](auto& l) { l.push_back("showpage"); }, 23, "after %%EOF"},
        {"an (atend) in the trailer", [](auto& l) { l[20] = "%%Pages: (atend)"; }, 21, "in the trailer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the edits change the lines in place.
        std::vector<std::string> lines = goodLines();
        c.edit(lines);
        std::string listing;
        psdsc::Problem problem;
        psdsc::Options options;
        options.check = true;
        EXPECT_FALSE(psdsc::read(joined(lines), options, listing, problem));
        EXPECT_EQ(problem.line, c.line);
        // Only part of the message is compared, so its wording can change around the key phrase;
        // the line number has to match exactly.
        EXPECT_NE(problem.message.find(c.message), std::string::npos) << problem.message;
        // Without the check only the listing is made.
        options.check = false;
        EXPECT_TRUE(psdsc::read(joined(lines), options, listing, problem)) << problem.message;
    }
}

TEST(PsdscTest, AJobThatIsNotDsc30Fails)
{
    for (const std::string text : {"%!PS\r\nshowpage\r\n", "", "%!PS-Adobe-2.0\r\n"}) {
        std::string listing;
        psdsc::Problem problem;
        EXPECT_FALSE(psdsc::read(text, psdsc::Options(), listing, problem));
        EXPECT_EQ(problem.line, 1u);
    }
}

TEST(PsdscTest, ExtractTakesOffPjlCtrlDAndTheTaggedBinaryQuoting)
{
    const std::string uel = "\x1B%-12345X";
    const std::string plain = "%!PS-Adobe-3.0\r\n<\x04\x01\x1B>\r\n%%EOF\r\n";
    // Byte 1 followed by M opens the quoted form, and inside it a byte 1 announces a character
    // stored with bit 0x40 flipped: 04 becomes 44, 01 becomes 41 and 1B becomes 5B. The bare 04 at
    // each end is framing and is dropped, while the quoted one is data and must come back.
    const std::string quoted = "\x04\x01M%!PS-Adobe-3.0\r\n<\x01\x44\x01\x41\x01\x5B>\r\n%%EOF\r\n\x04";
    const struct {
        const char* name;
        std::string job;
        bool pjl;
        bool ctrlD;
        bool taggedBinary;
    } cases[] = {
        {"framed and quoted",
            uel + "@PJL JOB NAME=\"x\"\r\n@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" + quoted +
                uel + "@PJL EOJ NAME=\"x\"\r\n" + uel,
            true, true, true},
        {"quoted only", quoted, false, true, true},
        {"plain", plain, false, false, false},
    };
    // All three forms must yield the same PostScript. The plain one holds a bare 04 in the middle
    // of its data, which must neither be removed nor set ctrlD.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string postscript;
        psdsc::Framing framing;
        psdsc::Problem problem;
        ASSERT_TRUE(psdsc::extract(c.job, postscript, framing, problem)) << problem.message;
        EXPECT_EQ(postscript, plain);
        EXPECT_EQ(framing.pjl, c.pjl);
        EXPECT_EQ(framing.ctrlD, c.ctrlD);
        EXPECT_EQ(framing.taggedBinary, c.taggedBinary);
    }

    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    // The text ends right after a quoting byte, so the character it announces is missing.
    EXPECT_FALSE(psdsc::extract("\x01M%!PS-Adobe-3.0\x01", postscript, framing, problem));
    EXPECT_NE(problem.message.find("quoted byte"), std::string::npos);
    // The language is entered and left at once, which leaves no PostScript to extract; an empty
    // job fails in the same way.
    EXPECT_FALSE(psdsc::extract(uel + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" + uel, postscript, framing, problem));
    EXPECT_FALSE(psdsc::extract("", postscript, framing, problem));
}

// ---- The program ----

struct ProgramRun {
    // Stays -1 when the program did not exit by itself, for example after a signal, so it matches
    // none of the expected codes.
    int exit = -1;
    std::string output;
};

ProgramRun psdscWith(const std::string& arguments)
{
    ProgramRun run;
    int status = 0;
    // A program that hangs is ended after 60 seconds, and timeout then exits with 124, which fails
    // the comparison instead of blocking the tests. The arguments are not quoted, so the shell
    // splits them at spaces and carries out redirections.
    run.output = kv::test::runProgram(std::string("timeout 60 ") + KV_PSDSC_PATH + " " + arguments, &status);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Gives each test a directory of its own, made before the test body and removed after it.
// GoogleTest creates a new fixture object for each test, so no files pass from one to the next.
class PsdscProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be a writable array, because mkdtemp puts the chosen name in place of the X
        // characters.
        char name[] = "/tmp/kv-psdsc-XXXXXX";
        // A fatal failure here keeps the test body from running, so no files are written to an
        // empty path.
        ASSERT_NE(mkdtemp(name), nullptr);
        m_directory = name;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed removal does not fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    std::string file(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = m_directory / name;
        // Binary mode keeps line endings and control bytes as given. The stream closes when the
        // function returns, so the content is on file before the caller starts the program.
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path.string();
    }
    std::filesystem::path m_directory;
};

TEST_F(PsdscProgramTest, CheckExitsWithTheFaultsLine)
{
    // Quoted form with a leading Ctrl-D; the lines hold no control bytes besides their endings, so
    // nothing in them needs quoting.
    const std::string good = file("good.ps", "\x04\x01M" + joined(goodLines()));
    ProgramRun run = psdscWith("--check " + good);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("tagged binary quoting undone\n"), std::string::npos);
    EXPECT_NE(run.output.find("1 page, 1 resource\n"), std::string::npos);

    std::vector<std::string> lines = goodLines();
    lines[20] = "%%Pages: 3";
    run = psdscWith("--check " + file("bad.ps", joined(lines)));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.output.find("bad.ps: line 21: %%Pages: 3 in the trailer"), std::string::npos) << run.output;

    // The same faulty lines exit with 0 when --check is not given.
    run = psdscWith(file("bad2.ps", joined(lines)));
    EXPECT_EQ(run.exit, 0) << run.output;
}

TEST_F(PsdscProgramTest, ExtractWritesThePlainPostScript)
{
    const std::string job =
        file("job.prn", "\x1B%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\r\n\x01M" + joined(goodLines()) + "\x1B%-12345X");
    // Placed in the test's own directory so that TearDown removes it with the rest.
    const std::string out = (m_directory / "plain.ps").string();
    const ProgramRun run = psdscWith("--extract " + out + " " + job);
    EXPECT_EQ(run.exit, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    // Compares the whole file, so the CR LF endings have to survive the extraction. If no file was
    // written, the stream gives an empty string and the comparison fails.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), joined(goodLines()));
}

TEST_F(PsdscProgramTest, WrongCommandLinesAndUnreadableInputsExitWith2)
{
    // An unknown option, an option without its value, two inputs, a file that does not exist and a
    // directory: in each the command line or the input is at fault, not the content of a job.
    for (const std::string& arguments : {std::string("--bogus"), std::string("--extract"), std::string("a.ps b.ps"),
             (m_directory / "missing.ps").string(), m_directory.string()}) {
        SCOPED_TRACE(arguments);
        // Standard input is empty here, so a program that turned to it would meet the end at once
        // and not wait.
        EXPECT_EQ(psdscWith(arguments + " </dev/null").exit, 2);
    }
    // A lone dash reads standard input. That works, but the empty text is not a DSC job, so the
    // code is 1 for a faulty job and not 2.
    EXPECT_EQ(psdscWith("- </dev/null").exit, 1);
}

}  // namespace psdsc_test
