#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kv::platform {

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life. It excludes other processes and other objects of this process alike.
// Without `wait`, a lock held elsewhere is not waited for: the object is
// made without it (held() is false).
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile, bool wait = true);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The whole content of a file; empty when it cannot be read or is larger
// than `maxBytes`. `missing` tells an absent file from an unreadable one.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, size_t maxBytes, bool* missing = nullptr);

// Replaces a file's content at once: readers see the old or the new content,
// never a part. The new content is written to a temporary file beside it
// (created exclusively, its name made by temporaryStem) that is then renamed
// over it; an existing file's permissions are kept, a new file (or one that
// replaces a link) gets 0600. A durable replacement is on disk before the
// rename, so that a crash never leaves an empty or partial file under the
// name; content that a crash makes worthless anyway (the record of work in
// progress) may skip that wait.
[[nodiscard]] bool replaceFile(const std::filesystem::path& file, std::string_view content, bool durable = true);

// The stem of this process's temporaries beside `file`: "<file>.tmp.<pid>",
// to which createExclusiveFile adds "." and 8 hex digits. The file's own
// name is cut, at a character boundary, so that the temporary's name stays
// within 255 bytes however long the file's name is.
std::filesystem::path temporaryStem(const std::filesystem::path& file);

// Removes the temporary files that writers left in `directory` when they
// died before their rename: files (or links) of this user, named as
// temporaryStem names them, whose writer process is gone and that no one
// holds locked. Those of live processes, this one included, stay.
void sweepStaleTemporaries(const std::filesystem::path& directory);

// The same for the temporaries of one file only, in its directory.
void sweepStaleTemporariesOf(const std::filesystem::path& file);

// The process number that ends a temporary's or a job folder's name, as
// "<pid>.<8 hex digits>"; 0 for a tail of another shape.
pid_t processOfNameTail(std::string_view tail);

}  // namespace kv::platform
