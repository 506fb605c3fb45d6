#pragma once
#include <filesystem>
#include <memory>

namespace kv::platform {

// A folder private to one job in a shared temporary directory, made like
// mkdtemp: a random name "kvspool.<pid>.<8 hex digits>", mode 0700. The
// object keeps an exclusive flock on the folder for as long as it lives, so
// that a folder whose lock can be taken belongs to no running job. SIGINT,
// SIGTERM and SIGHUP remove it with the files in it (SignalRemoval.h).
class JobFolder {
public:
    // Makes and locks a new folder in `parent`, which must exist; null when
    // no folder could be made (every random name taken, or an error).
    static std::unique_ptr<JobFolder> create(const std::filesystem::path& parent);
    // Removes the folder with everything in it, then lets go of the lock.
    ~JobFolder();
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    JobFolder(int fd, std::filesystem::path path);

    int m_fd;          // the folder, open for its lock
    int m_guard = -1;  // its place in the signal-time removal list
    std::filesystem::path m_path;
};

// Removes from `parent` the job folders left by processes that are gone (a
// crash leaves its folder behind): a directory of this user with a job
// folder's name goes only when its lock can be taken and the process its
// name gives no longer runs. Links and other names are left alone. Answers
// how many folders went.
int sweepStaleJobFolders(const std::filesystem::path& parent);

}  // namespace kv::platform
