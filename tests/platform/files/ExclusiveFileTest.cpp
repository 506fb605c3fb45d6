/*
 * Checks that a new file takes only a name nothing holds yet, and that folders are made private or
 * judged usable without disturbing what was there before. Each test works under its own temporary
 * root, puts files, links or folders in the way, makes the call and then asks the file system
 * itself what happened. Where errno is checked, it is read right after the failing call, as later
 * system calls may overwrite it.
 */
#include "platform/files/ExclusiveFile.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kv::platform::createExclusiveFile;
namespace fs = std::filesystem;

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExclusiveFileTest, CreatesAPrivateFileAtTheFirstFreeName)
{
    kv::test::TempStateRoot root;
    const fs::path taken = root.path() / "a";
    const fs::path target = root.path() / "target";
    std::ofstream(taken) << "kept";
    std::ofstream(target) << "kept";
    // A link in the way is taken too: it is neither opened nor followed.
    ASSERT_EQ(::symlink(target.c_str(), (root.path() / "b").c_str()), 0);
    const std::vector<fs::path> names = {taken, root.path() / "b", root.path() / "c"};

    // Attempts count from 0, so a, b and c are offered in turn and the third and last allowed
    // attempt succeeds. at() would throw if a fourth name were asked for.
    auto file = createExclusiveFile([&](int attempt) { return std::optional(names.at(attempt)); }, 3);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), root.path() / "c");
    struct stat info { };
    ASSERT_EQ(::fstat(file->fd(), &info), 0);
    // The mask 07777 also keeps the setuid, setgid and sticky bits, so equality with 0600 rules
    // those out too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(::write(file->fd(), "new", 3), 3);
    EXPECT_EQ(contentOf(taken), "kept");
    EXPECT_EQ(contentOf(target), "kept");
}

TEST(ExclusiveFileTest, GivesNothingWhenEveryNameIsTakenOrNoNameIsLeft)
{
    kv::test::TempStateRoot root;
    const fs::path taken = root.path() / "taken";
    std::ofstream(taken) << "kept";
    int tries = 0;
    // The callback offers the same taken name whatever the attempt number, so only the limit of 5
    // ends the search.
    EXPECT_FALSE(createExclusiveFile(
        [&](int) {
            ++tries;
            return std::optional(taken);
        },
        5));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(tries, 5);
    EXPECT_EQ(contentOf(taken), "kept");

    EXPECT_FALSE(createExclusiveFile([](int) { return std::optional<fs::path>(); }, 5));
    // The missing parent folders are not created, and the error differs from that of a taken name.
    EXPECT_FALSE(createExclusiveFile(root.path() / "missing" / "dir" / "f"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(ExclusiveFileTest, RandomNamesAreDistinctAndClosedWithTheObject)
{
    kv::test::TempStateRoot root;
    auto first = createExclusiveFile(root.path() / "stem");
    auto second = createExclusiveFile(root.path() / "stem");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(first->path().parent_path(), root.path());
    // The number is copied before reset() destroys the object. No file may be opened between
    // reset() and fcntl, since the system could hand out the same number again.
    const int fd = first->fd();
    first.reset();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_TRUE(kv::platform::pathExists(second->path()));
    EXPECT_FALSE(kv::platform::pathExists(root.path() / "absent"));
}

// Only a directory the call made itself becomes private; a shared folder
// named by a setting, or reached through a link, keeps its mode.
TEST(ExclusiveFileTest, APrivateDirectoryIsMadePrivateOnlyWhenCreatedHere)
{
    kv::test::TempStateRoot root;
    const fs::path made = root.path() / "a" / "b" / "temp";
    EXPECT_TRUE(kv::platform::createPrivateDirectory(made));
    EXPECT_EQ(kv::test::fileMode(made), 0700u);
    EXPECT_TRUE(kv::platform::createPrivateDirectory(made));

    const fs::path shared = root.path() / "shared";
    // The mode given at creation is cut by the umask, so chmod sets the exact bits afterwards.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path link = root.path() / "link";
    fs::create_directory_symlink(shared, link);
    EXPECT_TRUE(kv::platform::createPrivateDirectory(shared));
    EXPECT_TRUE(kv::platform::createPrivateDirectory(link));
    EXPECT_EQ(kv::test::fileMode(shared), 01777u);

    std::ofstream(root.path() / "file") << "not a directory";
    EXPECT_FALSE(kv::platform::createPrivateDirectory(root.path() / "file"));
}

TEST(ExclusiveFileTest, AFolderThatCannotTakeFilesSaysWhy)
{
    kv::test::TempStateRoot root;
    const fs::path file = root.path() / "file";
    kv::test::writeFileBytes(file, "x");
    // The last two rows differ from a plain missing folder: one path ends at a file, the other
    // passes through it.
    const struct {
        fs::path dir;
        const char* why;
    } cases[] = {
        {root.path(), ""},
        {root.path() / "missing", "it does not exist"},
        {file, "it is not a folder"},
        {file / "below", "a part of its path is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(kv::platform::folderProblem(c.dir), c.why);
    }
}

}  // namespace
