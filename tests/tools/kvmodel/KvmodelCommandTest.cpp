#include "tools/kvmodel/KvmodelCommand.h"

#include "tests/support/FileBytes.h"
#include "tests/tools/kvmodel/MinimalModel.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(files, 2u);
}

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
    const Outcome unwritable = runTool({input.string(), (root.path() / "no" / "such" / "dir.kvm").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the file"), std::string::npos);
}

}  // namespace
