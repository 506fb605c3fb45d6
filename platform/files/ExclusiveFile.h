#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kv::platform {

// A file just created, open for writing. The descriptor is closed with the
// object unless the caller takes it.
class ExclusiveFile {
public:
    ExclusiveFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) { }
    ExclusiveFile(ExclusiveFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
    { }
    ExclusiveFile& operator=(ExclusiveFile&&) = delete;
    ~ExclusiveFile();

    int fd() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }
    // Hands the descriptor over; the caller closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
    std::filesystem::path m_path;
};

// Creates a new file exclusively: O_CREAT|O_EXCL|O_NOFOLLOW, close-on-exec,
// so it never opens or follows what another process put there. Its mode is
// `mode` less the umask (0600 unless a caller makes a file for others).
// `nameFor(attempt)` names each try, 0 up to `attempts` - 1; a name that is
// taken (even by a link) moves on to the next. Nothing when every name was
// taken (errno EEXIST), when `nameFor` answers nothing, or when creation fails
// for another reason (errno says which).
std::optional<ExclusiveFile> createExclusiveFile(
    const std::function<std::optional<std::filesystem::path>(int attempt)>& nameFor, int attempts,
    unsigned mode = 0600);

// The same with random names: `stem` followed by "." and 8 hex digits.
std::optional<ExclusiveFile> createExclusiveFile(const std::filesystem::path& stem, unsigned mode = 0600);

// Whether anything, a file, directory or a link's target, is at `path`.
bool pathExists(const std::filesystem::path& path);

// Makes sure the directory `dir` exists, creating missing parents with the
// usual mode. When this call creates `dir` itself, and only then, it is made
// private to the user (0700) after checking that what was created is a
// directory of this user; an existing directory, or a link to one, keeps
// its mode. False when `dir` is not a directory afterwards.
bool createPrivateDirectory(const std::filesystem::path& dir);

// Why files cannot be made in the folder `dir`, as a tool says it: "it does
// not exist", "it is not a folder", "a part of its path is not a folder",
// "no permission to write in it", "the disk is full", "no more files fit on
// its disk", or the system's text; empty when nothing is found wrong.
std::string folderProblem(const std::filesystem::path& dir);

}  // namespace kv::platform
