#include "platform/files/OutputFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/BufferedFileWriter.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/SignalRemoval.h"
#include "platform/files/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

static_assert(OutputFile::kWritebackStep == BufferedFileWriter::kBufferSize);

namespace {

// Follows links from `name` to what it finally names, which may be missing.
// Nothing, with errno ELOOP, after too many links.
std::optional<std::filesystem::path> followLinks(std::filesystem::path name)
{
    constexpr int kMaxLinks = 40;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info { };
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(name, ec);
        if (ec) return name;
        name = link.is_absolute() ? link : name.parent_path() / link;
    }
    errno = ELOOP;
    return std::nullopt;
}

bool isStraightTarget(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::filesystem::path& name, std::string& problem)
{
    // What the name leads to, as the system follows it (/dev/stdout too).
    struct stat info { };
    const bool exists = ::stat(name.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        problem = std::strerror(errno);
        return nullptr;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        problem = "it is a directory";
        return nullptr;
    }
    if (exists && isStraightTarget(info.st_mode)) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        struct stat opened { };
        if (fd >= 0 && (::fstat(fd, &opened) != 0 || !isStraightTarget(opened.st_mode))) {
            ::close(fd);
            problem = "it changed while it was opened";
            return nullptr;
        }
        if (fd < 0) {
            problem = std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<OutputFile>(new OutputFile(fd, name, name, false, false));
    }
    if (exists && !S_ISREG(info.st_mode)) {
        problem = "it is not a file, a FIFO or a device";
        return nullptr;
    }
    // A file is replaced where it lies, so that a link to it stays a link.
    const std::optional<std::filesystem::path> target = followLinks(name);
    if (!target) {
        problem = std::strerror(errno);
        return nullptr;
    }
    struct stat found { };
    if (exists &&
        (::lstat(target->c_str(), &found) != 0 || found.st_ino != info.st_ino || found.st_dev != info.st_dev)) {
        problem = "the file its link names cannot be found";
        return nullptr;
    }
    // A file its owner made read-only is not replaced behind their back.
    if (exists && ::access(target->c_str(), W_OK) != 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    // Whatever output a killed writer left in this folder goes, not only
    // this file's.
    sweepStaleTemporaries(target->parent_path());
    // A signal between the creation and the guard would leave the temporary.
    const GuardedSignalsBlocked blocked;
    std::optional<ExclusiveFile> created = createExclusiveFile(temporaryStem(*target), 0666);
    if (!created) {
        problem = std::strerror(errno);
        return nullptr;
    }
    if (exists) {
        // Root may keep another user's file theirs; anyone else keeps what
        // the system lets them. The mode goes last, as a change of owner
        // clears the set-ID bits.
        (void)::fchown(created->fd(), info.st_uid, info.st_gid);
        (void)::fchmod(created->fd(), info.st_mode & 07777);
    }
    // Held while the temporary is written: a sweep leaves a locked one.
    (void)::flock(created->fd(), LOCK_EX | LOCK_NB);
    const std::filesystem::path temporary = created->path();
    auto file = std::unique_ptr<OutputFile>(new OutputFile(created->release(), temporary, *target, true, exists));
    file->m_guard = guardOnSignal(temporary, SignalRemoval::eFile);
    return file;
}

namespace {

// The bytes of a new file are left to the system's writeback.
int leaveToWriteback(int, off_t, off_t) { return 0; }

}  // namespace

OutputFile::OutputFile(int fd, std::filesystem::path path, std::filesystem::path target, bool temporary, bool replacing)
    : m_fd(fd),
      m_path(std::move(path)),
      m_target(std::move(target)),
      m_temporary(temporary),
      m_durable(temporary && replacing),
      m_writer(temporary ? std::make_unique<BufferedFileWriter>(
                               fd, m_durable ? BufferedFileWriter::startWriteback : leaveToWriteback)
                         : nullptr)
{ }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(const void* bytes, size_t length)
{
    if (m_error != 0 || m_fd < 0) return false;
    int failure = 0;
    if (!m_writer)
        failure = writeAll(m_fd, bytes, length);
    else if (!m_writer->write(bytes, length))
        failure = m_writer->error();
    if (failure != 0) {
        fail(failure);
        return false;
    }
    m_written += length;
    return true;
}

bool OutputFile::failed() const { return m_error != 0 || (m_writer && m_writer->error() != 0); }

uint64_t OutputFile::bytesHandedToDisk() const { return m_writer ? m_writer->bytesHandedOver() : 0; }

bool OutputFile::commit()
{
    if (m_fd < 0) return false;
    if (m_writer) fail(m_writer->finish());
    if (m_error == 0 && m_durable && ::fsync(m_fd) != 0) fail(errno);
    // A failure the writer's own last flush met counts too.
    if (m_writer) fail(m_writer->end());
    m_writer.reset();
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && m_error == 0) fail(errno);
    if (m_error == 0 && m_temporary && ::rename(m_path.c_str(), m_target.c_str()) != 0) fail(errno);
    if (m_error != 0) {
        discard();
        return false;
    }
    releaseSignalGuard(std::exchange(m_guard, -1));
    m_temporary = false;
    return true;
}

std::string OutputFile::problem() const
{
    const int error = m_error != 0 ? m_error : m_writer ? m_writer->error() : 0;
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    return error ? std::strerror(error) : std::string();
}

void OutputFile::fail(int error)
{
    if (m_error == 0) m_error = error;
}

void OutputFile::discard()
{
    m_writer.reset();
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (m_temporary) ::unlink(m_path.c_str());
    m_temporary = false;
    releaseSignalGuard(std::exchange(m_guard, -1));
}

}  // namespace kv::platform
