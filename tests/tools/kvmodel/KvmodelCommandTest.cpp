/*
 * Checks the kvmodel command from its arguments to its exit status, its messages and the file it
 * writes. Most cases call runKvmodel inside the test process through runTool; the last one starts
 * the built program through a shell, so that a run can be given a deadline. Each test works in its
 * own temporary directory. Status 0 means success, 1 a file or description that was refused, and 2
 * wrong arguments.
 */
#include "tools/kvmodel/KvmodelCommand.h"

#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/tools/kvmodel/MinimalModel.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string& kDescription = kv::test::kMinimalModel;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The arguments come without a program name. Both streams are captured as strings, so a test can
// compare messages exactly.
Outcome runTool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = runKvmodel(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(KvmodelCommandTest, WritesTheDataFile)
{
    const kv::test::TempStateRoot root;
    const fs::path input = root.path() / "test.kvmodel";
    const fs::path output = root.path() / "test.kvm";
    kv::test::writeFileBytes(input, kDescription);
    const Outcome result = runTool({input.string(), output.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty());
    // One object of the binary stream kind: a colon and the class ID 752.
    EXPECT_EQ(kv::test::fileBytes(output).substr(0, 3), std::string(":\xF0\x02", 3));
}

// Runs the same failure against a path that does not exist and one that does: the first must stay
// absent, the second must keep its old bytes.
TEST(KvmodelCommandTest, AFailedBuildLeavesNoOutput)
{
    const kv::test::TempStateRoot root;
    const fs::path input = root.path() / "bad.kvmodel";
    const fs::path fresh = root.path() / "fresh.kvm";
    const fs::path existing = root.path() / "existing.kvm";
    kv::test::writeFileBytes(input, kDescription + "[configuration printer]\nDuplexUnit = value one\n");
    kv::test::writeFileBytes(existing, "old bytes");
    for (const fs::path& output : {fresh, existing}) {
        SCOPED_TRACE(output.string());
        const Outcome result = runTool({input.string(), output.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "kvmodel: " + input.string() + ":11: \"one\" is not a number\n");
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(kv::test::fileBytes(existing), "old bytes");
    // Nothing else is left in the directory.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.path()))
        ++files;
    // The input and existing.kvm. A partial or temporary output left behind would make it three.
    EXPECT_EQ(files, 2u);
}

// No argument or a single one is a usage error with status 2; two arguments naming unusable files
// give status 1.
TEST(KvmodelCommandTest, ArgumentsAndUnreadableFiles)
{
    const kv::test::TempStateRoot root;
    const Outcome help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"[model]", "[generator]", "[media-pool PATH...]", "[device LIST...]", "[mappings LIST]"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    EXPECT_EQ(runTool({}).status, 2);
    EXPECT_EQ(runTool({"one"}).status, 2);
    const Outcome missing = runTool({(root.path() / "absent.kvmodel").string(), (root.path() / "out.kvm").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the file"), std::string::npos);

    const fs::path input = root.path() / "test.kvmodel";
    kv::test::writeFileBytes(input, kDescription);
    // The parent directories do not exist, and the tool is expected to report that instead of
    // creating them.
    const Outcome unwritable = runTool({input.string(), (root.path() / "no" / "such" / "dir.kvm").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the file"), std::string::npos);
}

// Inputs a person or a script may hand kvmodel, and texts that would carry
// a second PJL command into every job's header. Each run has a deadline, so
// a kvmodel that waits on a FIFO fails the case instead of hanging.
TEST(KvmodelCommandTest, HostileInputsAndTextsAreRefusedOnOneLine)
{
    const kv::test::TempStateRoot root;
    const fs::path dir = root.path();
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    {
        const int fd = ::open((dir / "huge.kvmodel").c_str(), O_WRONLY | O_CREAT, 0600);
        // One byte past 16 MiB, 16777217 in all. Setting the length is enough; no data has to be
        // written.
        ASSERT_EQ(::ftruncate(fd, (off_t(16) << 20) + 1), 0);
        ::close(fd);
    }
    // The minimal description with its model name replaced.
    const auto named = [](const std::string& name) {
        return "[model]\nname = " + name + kDescription.substr(kDescription.find('\n', 8));
    };
    std::string crlf;
    // A carriage return directly before a line feed is accepted as part of the line end; the rows
    // below refuse one elsewhere in a line.
    for (const char c : kDescription)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct {
        const char* name;
        std::string description;  // written to "case.kvmodel"; none: `input` is read
        // Used as it stands when not empty. The path with a line feed in it names no file, and its
        // message must show the line feed as \n to stay on one line.
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {"a directory", "", dir.string(), 1, dir.string() + ": cannot read the file: it is a directory"},
        {"a device", "", "/dev/null", 1, "/dev/null: cannot read the file: it is not a regular file"},
        {"a FIFO", "", (dir / "fifo").string(), 1,
            (dir / "fifo").string() + ": cannot read the file: it is not a regular file"},
        {"past the limit", "", (dir / "huge.kvmodel").string(), 1,
            (dir / "huge.kvmodel").string() + ": cannot read the file: it is larger than 16 MiB"},
        {"a name with a line end", "", (dir / "two\nlines").string(), 1,
            dir.string() + "/two\\nlines: cannot read the file: no such file"},
        {"a carriage return in a quoted text", named("\"LETTER\r@PJL SET COPIES=99\""), "", 1,
            "case.kvmodel:2: a carriage return inside the line"},
        {"a carriage return between words", named("Test\r@PJL"), "", 1,
            "case.kvmodel:2: a carriage return inside the line"},
        {"a tab in a quoted text", named("\"Tab\there\""), "", 1, "case.kvmodel:2: texts are printable ASCII"},
        {"a byte-order mark and CR LF line ends", "\xEF\xBB\xBF" + crlf, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = c.input;
        if (input.empty()) {
            kv::test::writeFileBytes(dir / "case.kvmodel", c.description);
            // A relative name, because the command changes into the directory first; the expected
            // messages therefore start with plain "case.kvmodel".
            input = "case.kvmodel";
        }
        const fs::path output = dir / "out.kvm";
        // Removes the output of an earlier row, so that the existence check below speaks for this
        // run alone.
        fs::remove(output);
        int status = 0;
        // Quoted for the shell; no case name holds a single quote.
        const std::string printed = kv::test::runProgram(
            "cd '" + dir.string() + "' && timeout 20 " + KV_KVMODEL_PATH + " '" + input + "' '" + output.string() + "'",
            &status);
        EXPECT_TRUE(WIFEXITED(status));
        // A run stopped by timeout ends with status 124, which matches no row.
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // Compares the whole output: success prints nothing, and a refusal prints exactly one
        // line.
        EXPECT_EQ(printed, c.err.empty() ? "" : "kvmodel: " + c.err + "\n");
        EXPECT_EQ(fs::exists(output), c.status == 0);
    }
}

}  // namespace
