#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kv::platform {

class BufferedFileWriter;

// A tool's output, named by its user. A missing name or a regular file is
// written as a temporary beside it that takes the name only when whole
// (commit), so the name holds the old content or the new, never a part; a
// FIFO or a device (a pipe behind /dev/stdout too) is written straight
// into. A link is followed to what it names and stays a link. A new file gets 0666 less the umask; a replaced
// one keeps its mode (and its owner, where the process may keep it).
//
// The temporary, "<name>.tmp.<pid>.<8 hex digits>" with the name cut so that
// it stays within 255 bytes, is locked while it is written and removed when
// the object ends uncommitted and when SIGINT, SIGTERM or SIGHUP end the
// process (a signal that was ignored stays ignored); opening an output in the
// same folder removes the temporaries that writers killed otherwise left
// (see sweepStaleTemporaries).
class OutputFile {
public:
    // Nothing, with the reason in `problem`, when `name` cannot be written:
    // "it is a directory", "it is not a file, a FIFO or a device", or the
    // system's text (a missing directory, no permission, a loop of links).
    static std::unique_ptr<OutputFile> open(const std::filesystem::path& name, std::string& problem);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Takes every byte; false from the first failure on. A temporary's
    // bytes are written on a thread of their own, a buffer at a time, and
    // sent on to the disk as they go where it replaces a file, so a failure
    // may show a buffer or two late, and at the latest at the commit.
    [[nodiscard]] bool write(const void* bytes, size_t length);
    // Ends the output: a temporary is renamed over the name, after its
    // bytes are on the disk where it replaces a file, so that a crash of the
    // system between cannot lose the old content with the new. A new file's
    // bytes are left to the system's writeback, as any program's output.
    // False on failure, the temporary then removed.
    [[nodiscard]] bool commit();

    bool failed() const;
    // The first failure as a tool says it: "the disk is full" (no space or
    // no quota left) or the system's text.
    std::string problem() const;
    uint64_t bytesWritten() const { return m_written; }
    // Of a temporary, the bytes already on their way to the disk, in whole
    // steps of kWritebackStep (the rest goes at the commit).
    uint64_t bytesHandedToDisk() const;
    static constexpr uint64_t kWritebackStep = uint64_t(256) << 10;
    // The file the bytes go to now: the temporary, or the FIFO or device.
    const std::filesystem::path& path() const { return m_path; }

private:
    OutputFile(int fd, std::filesystem::path path, std::filesystem::path target, bool temporary, bool replacing);
    void fail(int error);
    void discard();

    int m_fd;
    std::filesystem::path m_path;
    std::filesystem::path m_target;  // what a temporary is renamed to
    bool m_temporary;
    bool m_durable;    // on the disk before it replaces a file
    int m_guard = -1;  // the temporary's place in the signal-time removal list
    int m_error = 0;
    uint64_t m_written = 0;
    std::unique_ptr<BufferedFileWriter> m_writer;  // of a temporary
};

}  // namespace kv::platform
