#include "platform/files/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

namespace {

constexpr size_t kChunk = 64 * 1024;

InputBytes faulted(InputFault fault, size_t limit, int error = 0)
{
    InputBytes result;
    result.fault = fault;
    result.error = error;
    result.limit = limit;
    return result;
}

// Reads to the end of `fd`, taking no more than `maxBytes`; `expected` sizes
// the first allocation, with room for the last chunk's read past the end so
// that a file of the expected size is never moved.
InputBytes readToEnd(int fd, size_t maxBytes, size_t expected)
{
    InputBytes result;
    result.limit = maxBytes;
    result.bytes.reserve(std::min(expected, maxBytes) + kChunk);
    while (true) {
        // One byte past the limit tells a content of exactly the limit from a
        // larger one.
        const size_t want = std::min(maxBytes - result.bytes.size(), kChunk - 1) + 1;
        const size_t before = result.bytes.size();
        result.bytes.resize(before + want);
        const ssize_t n = ::read(fd, result.bytes.data() + before, want);
        if (n < 0 && errno == EINTR) {
            result.bytes.resize(before);
            continue;
        }
        if (n < 0) return faulted(InputFault::eUnreadable, maxBytes, errno);
        result.bytes.resize(before + static_cast<size_t>(n));
        if (n == 0) return result;
        if (result.bytes.size() > maxBytes) return faulted(InputFault::eTooLarge, maxBytes);
    }
}

// Opens `file` for reading when it is a regular file of at most `maxBytes`
// bytes, with its size in `size`; -1 with the fault in `refusal` otherwise.
int openRegular(const std::filesystem::path& file, size_t maxBytes, size_t& size, InputBytes& refusal)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket, or a device without its driver, cannot be opened at all.
        const InputFault fault = error == ENOENT ? InputFault::eMissing
            : error == ENXIO                     ? InputFault::eNotRegular
                                                 : InputFault::eUnreadable;
        refusal = faulted(fault, maxBytes, error);
        return -1;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        refusal = faulted(InputFault::eUnreadable, maxBytes, errno);
    else if (S_ISDIR(info.st_mode))
        refusal = faulted(InputFault::eDirectory, maxBytes);
    else if (!S_ISREG(info.st_mode))
        refusal = faulted(InputFault::eNotRegular, maxBytes);
    else if (static_cast<uintmax_t>(info.st_size) > maxBytes)
        refusal = faulted(InputFault::eTooLarge, maxBytes);
    else {
        refusal = InputBytes {};
        refusal.limit = maxBytes;
        size = static_cast<size_t>(info.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::string InputBytes::problem() const
{
    switch (fault) {
    case InputFault::eNone:
        return {};
    case InputFault::eMissing:
        return "no such file";
    case InputFault::eDirectory:
        return "it is a directory";
    case InputFault::eNotRegular:
        return "it is not a regular file";
    case InputFault::eTooLarge:
        return "it is larger than " + byteCountText(limit);
    case InputFault::eUnreadable:
        return std::strerror(error);
    }
    return {};
}

InputBytes readInputFile(const std::filesystem::path& file, size_t maxBytes)
{
    InputBytes result;
    size_t size = 0;
    const int fd = openRegular(file, maxBytes, size, result);
    if (fd < 0) return result;
    result = readToEnd(fd, maxBytes, size);
    ::close(fd);
    return result;
}

InputReader::~InputReader()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool InputReader::open(const std::filesystem::path& file, size_t maxBytes)
{
    if (m_fd >= 0) ::close(m_fd);
    m_taken = 0;
    size_t size = 0;
    m_fd = openRegular(file, maxBytes, size, m_status);
    return m_fd >= 0;
}

size_t InputReader::read(char* into, size_t room)
{
    if (m_fd < 0 || !m_status || room == 0) return 0;
    // One byte past the limit tells a content of exactly the limit from a
    // larger one.
    const size_t want = std::min(room, m_status.limit - m_taken + 1);
    ssize_t n = 0;
    do
        n = ::read(m_fd, into, want);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_status = faulted(InputFault::eUnreadable, m_status.limit, errno);
        return 0;
    }
    m_taken += static_cast<size_t>(n);
    if (m_taken > m_status.limit) {
        m_status = faulted(InputFault::eTooLarge, m_status.limit);
        return 0;
    }
    return static_cast<size_t>(n);
}

InputBytes readInputStream(int fd, size_t maxBytes) { return readToEnd(fd, maxBytes, kChunk); }

std::string byteCountText(size_t bytes)
{
    if (bytes >= (size_t(1) << 30) && bytes % (size_t(1) << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace kv::platform
