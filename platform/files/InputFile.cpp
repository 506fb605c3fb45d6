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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket, or a device without its driver, cannot be opened at all.
        const InputFault fault = error == ENOENT ? InputFault::eMissing
            : error == ENXIO                     ? InputFault::eNotRegular
                                                 : InputFault::eUnreadable;
        return faulted(fault, maxBytes, error);
    }
    struct stat info { };
    InputBytes result;
    if (::fstat(fd, &info) != 0)
        result = faulted(InputFault::eUnreadable, maxBytes, errno);
    else if (S_ISDIR(info.st_mode))
        result = faulted(InputFault::eDirectory, maxBytes);
    else if (!S_ISREG(info.st_mode))
        result = faulted(InputFault::eNotRegular, maxBytes);
    else if (static_cast<uintmax_t>(info.st_size) > maxBytes)
        result = faulted(InputFault::eTooLarge, maxBytes);
    else
        result = readToEnd(fd, maxBytes, static_cast<size_t>(info.st_size));
    ::close(fd);
    return result;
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
