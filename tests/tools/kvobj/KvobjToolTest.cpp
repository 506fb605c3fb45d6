// Runs the kvobj program where its output or input is out of the ordinary:
// a full device, an endless input, an output that cannot be written whole.
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GSelectionString.h"
#include "platform/rw/RWbostream.h"
#include "tools/kvobj/KvobjCommand.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using kv::test::fileBytes;
using kv::test::writeFileBytes;

class KvobjToolTest : public ::testing::Test {
protected:
    KvobjToolTest()
    {
        // A tree whose portable form is some kilobytes long.
        GConfiguration tree(198);
        for (int i = 0; i < 100; ++i)
            tree.insert(new GSelectionString("a selection with a name of some length", i, 246));
        std::ostringstream out;
        RWbostream stream(out);
        stream << &tree;
        writeFileBytes(file("tree.bin"), out.str());
    }

    std::string file(const char* name) const { return (m_root.path() / name).string(); }

    // Runs a shell command line with "KVOBJ" standing for the program;
    // answers what it wrote on its error output and its exit status.
    static std::string run(const std::string& commandLine, int* exitStatus)
    {
        std::string command = commandLine;
        for (size_t at; (at = command.find("KVOBJ")) != std::string::npos;)
            command.replace(at, 5, KVOBJ_TOOL_PATH);
        int status = 0;
        std::string output = kv::test::runProgram("{ { " + command + "; } 2>&1 >/dev/null; }", &status);
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return output;
    }

    kv::test::TempStateRoot m_root;
};

// A dump to a full device used to end with status 0.
TEST_F(KvobjToolTest, OutputThatCannotBeWrittenFailsTheCommand)
{
    int status = -1;
    EXPECT_EQ(run("KVOBJ dump " + file("tree.bin"), &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("KVOBJ dump " + file("tree.bin") + " >/dev/full", &status), "kvobj: cannot write the output\n");
    EXPECT_EQ(status, 1);

    std::ostream broken(nullptr);
    std::ostringstream err;
    EXPECT_EQ(runKvobj({"dump", file("tree.bin")}, broken, err), 1);
    EXPECT_EQ(err.str(), "kvobj: cannot write the output\n");
}

// The whole input used to be read before its first bytes were looked at, so
// /dev/zero or a huge file grew without bound.
TEST_F(KvobjToolTest, InputIsRecognisedFirstAndReadWithinALimit)
{
    int status = -1;
    EXPECT_EQ(run("KVOBJ dump /dev/zero", &status), "kvobj: /dev/zero: not a stored object at offset 0\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run("{ printf ':1\\n'; cat /dev/zero; } | KVOBJ dump /dev/stdin", &status),
        "kvobj: /dev/stdin: larger than 67108864 bytes\n");
    EXPECT_EQ(status, 1);
}

// convert used to truncate its output before writing: a failed write lost
// the old file and left a part of the new one.
TEST_F(KvobjToolTest, AFailedConvertKeepsTheOldOutputAndLeavesNoPart)
{
    writeFileBytes(file("out.txt"), "the old output");
    int status = -1;
    // The file size limit (1 KiB blocks or less) makes the write fail.
    const std::string message = run(
        "trap '' XFSZ; ulimit -f 1; KVOBJ convert --to portable " + file("tree.bin") + " " + file("out.txt"), &status);
    EXPECT_EQ(message, "kvobj: " + file("out.txt") + ": cannot write\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fileBytes(file("out.txt")), "the old output");
    EXPECT_EQ(kv::test::filesNamed(m_root.path().string(), "out.txt"), std::vector<std::string> {"out.txt"});

    EXPECT_EQ(run("KVOBJ convert --to portable " + file("tree.bin") + " " + file("out.txt"), &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes(file("out.txt")).substr(0, 1), ":");
}

}  // namespace
