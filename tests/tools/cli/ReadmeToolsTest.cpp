// The README's table of tools: a row for every tool, and every example runs
// as printed, in the order of the table, as the README says to run them:
// from a folder laid out as the repository's root, with the built tools on
// the PATH and a state root of their own. The toolbox's try-it runs as
// printed too.
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string tool;
    std::string example;
};

// The lines of the README's section `heading` (up to the next "## ").
std::vector<std::string> sectionLines(const std::string& heading)
{
    std::istringstream in(kv::test::fileBytes(fs::path(KV_SOURCE_DIR) / "README.md"));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            inside = line == heading;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// A table row's cells, split at the bars that no backslash quotes, with the
// quoting taken off.
std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells(1);
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|')
            cells.back() += line[++i];
        else if (line[i] == '|')
            cells.emplace_back();
        else
            cells.back() += line[i];
    }
    for (std::string& cell : cells) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
    }
    return cells;
}

// A cell that is code: its text without the backquotes; empty otherwise.
std::string codeOf(const std::string& cell)
{
    if (cell.size() < 3 || cell.front() != '`' || cell.back() != '`') return {};
    return cell.substr(1, cell.size() - 2);
}

std::vector<Row> toolTable()
{
    std::vector<Row> rows;
    for (const std::string& line : sectionLines("## Tools")) {
        if (!line.starts_with("| `")) continue;
        const std::vector<std::string> cells = cellsOf(line);
        EXPECT_EQ(cells.size(), 4u) << line;  // three cells and the end
        if (cells.size() < 3) continue;
        rows.push_back({codeOf(cells[0]), codeOf(cells[2])});
        EXPECT_FALSE(rows.back().tool.empty()) << line;
        EXPECT_FALSE(rows.back().example.empty()) << line;
    }
    return rows;
}

// A folder laid out as the repository's root, its folders the source's own,
// with an empty out/ of its own.
fs::path repositoryRoot(const fs::path& under)
{
    const fs::path root = under / "repository";
    fs::create_directories(root / "out");
    for (const fs::directory_entry& entry : fs::directory_iterator(KV_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "out" || name.starts_with("build") || name.starts_with(".")) continue;
        fs::create_symlink(entry.path(), root / name);
    }
    return root;
}

// The PATH with every built tool's folder in front, as the README's line
// makes it.
std::string toolPath()
{
    std::string path;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(KV_BINARY_DIR) / "tools"))
        if (entry.is_directory()) path += entry.path().string() + ":";
    return path + std::getenv("PATH");
}

// Runs `script` from `root` with the built tools on the PATH; temporary
// folders it makes go under `state`. Answers the output; *status gets the
// wait status.
std::string runScript(const fs::path& state, const fs::path& root, const std::string& script, int* status)
{
    const fs::path file = state / "example.sh";
    kv::test::writeFileBytes(file, script);
    return kv::test::runProgram("cd '" + root.string() + "' && PATH='" + toolPath() + "' TMPDIR='" + state.string() +
            "' timeout 300 bash -o pipefail '" + file.string() + "' </dev/null",
        status);
}

TEST(ReadmeToolsTest, TheTableHasARowForEveryTool)
{
    std::set<std::string> listed;
    for (const Row& row : toolTable())
        EXPECT_TRUE(listed.insert(row.tool).second) << row.tool << " has two rows";
    std::set<std::string> tools;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "tools"))
        if (entry.is_directory() && entry.path().filename() != "cli") tools.insert(entry.path().filename().string());
    EXPECT_EQ(listed, tools);
}

TEST(ReadmeToolsTest, EveryExampleRunsAsPrinted)
{
    const kv::test::TempStateRoot state;
    const fs::path root = repositoryRoot(state.path());
    const std::vector<Row> rows = toolTable();
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.example);
        int status = -1;
        const std::string output = runScript(state.path(), root, row.example + "\n", &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    }
}

// The block of the try-it: a simulated printer's trap opens the toolbox's
// alert card.
TEST(ReadmeToolsTest, TheToolboxTryItOpensTheAlertCard)
{
    std::string script;
    bool inBlock = false;
    for (const std::string& line : sectionLines("## Try the toolbox")) {
        if (line.starts_with("```")) {
            inBlock = !inBlock && script.empty();
            continue;
        }
        if (inBlock) script += line + "\n";
    }
    ASSERT_FALSE(script.empty());
    const kv::test::TempStateRoot state;
    const fs::path root = repositoryRoot(state.path());
    int status = -1;
    const std::string output = runScript(state.path(), root, script, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    for (const char* line :
        {"tray: tip \"The printer cannot find the paper the job needs.", "card: opened", "card: closed"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // A simulator left by a failed run is stopped in its own state root.
    int stopped = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(state.path()))
        if (entry.is_directory() && entry.path().filename().string().starts_with("tmp."))
            (void)kv::test::runProgram(
                "KV_ROOT='" + entry.path().string() + "' PATH='" + toolPath() + "' pmlsim stop >/dev/null", &stopped);
}

}  // namespace
