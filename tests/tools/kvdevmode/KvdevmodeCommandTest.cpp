/*
 * Runs the kvdevmode command inside the test process on saved DEVMODE files and checks its report
 * and exit status. Seed files are read into memory, cut or replaced where a test needs damage,
 * written to a temporary folder and passed to the command by path. A DEVMODE that is damaged or
 * lacks the private part is still reported with status 0; a file that is too short or missing
 * gives 1, and no argument at all gives 2.
 */
#include "tools/kvdevmode/DevModeCommand.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A seed that cannot be opened comes back as an empty vector, with no failure raised here.
std::vector<char> kvdevmodeSeed(const char* name)
{
    std::ifstream in(std::string(KV_DEVMODE_SEEDS) + "/" + name, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KvdevmodeCommandTest : public ::testing::Test {
protected:
    // The path is the same each time, so a second write replaces the first file; run the command
    // before writing the next.
    std::string write(const std::vector<char>& bytes)
    {
        const std::string path = (m_root.path() / "saved.dm").string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    int run(const std::vector<std::string>& args)
    {
        // Emptied before each run, so the checks see the text of the latest run alone.
        m_out.str("");
        m_err.str("");
        return runKvdevmode(args, m_out, m_err);
    }

    kv::test::TempStateRoot m_root;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(KvdevmodeCommandTest, ShowsFieldsHeaderTreeAndChecks)
{
    ASSERT_EQ(run({write(kvdevmodeSeed("media-type.dm"))}), 0) << m_err.str();
    const std::string out = m_out.str();
    // Where a line ends in a newline, the value is checked to its end: 902 would not match 9020.
    for (const char* line : {"  device name      \"KV Test Printer\"\n", "  default source   300\n",
             "  driver name      \"KV Test Driver\"\n", "  capacity         902\n",
             "key 261 (eAttr_MediaTypeName) serial", "\"Glossy\"\n", "  whole DEVMODE of this format: yes\n",
             "  taken whole by its driver:    yes\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(KvdevmodeCommandTest, DamagedAndForeignDevModesAreShownForWhatTheyAre)
{
    std::vector<char> cut = kvdevmodeSeed("default.dm");
    // The size recorded inside the DEVMODE is left alone, so it still claims 1172 bytes while 350
    // remain.
    cut.resize(350);  // into the middle of the settings stream
    ASSERT_EQ(run({write(cut)}), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("note: the DEVMODE claims 1172 bytes, the file holds 350\n"), std::string::npos);
    EXPECT_NE(m_out.str().find("  none: the region is empty, corrupt or holds no settings tree\n"), std::string::npos);
    EXPECT_NE(m_out.str().find("  whole DEVMODE of this format: no\n"), std::string::npos);

    // Having no private header is no damage: the report omits that part and says the driver takes
    // the public fields.
    ASSERT_EQ(run({write(kvdevmodeSeed("public-only.dm"))}), 0) << m_err.str();
    EXPECT_EQ(m_out.str().find("private header"), std::string::npos);
    EXPECT_NE(m_out.str().find("  taken whole by its driver:    no, public fields only\n"), std::string::npos);

    EXPECT_EQ(run({write(std::vector<char>(10, 'x'))}), 1);
    EXPECT_NE(m_err.str().find("too short"), std::string::npos);
    EXPECT_EQ(run({(m_root.path() / "missing.dm").string()}), 1);
    EXPECT_EQ(run({}), 2);
}

}  // namespace
