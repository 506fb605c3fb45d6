#pragma once
#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace kv::platform {

// Writes every one of `length` bytes into `fd`, at its file offset, again
// after an interruption or a short write. 0, or the errno of the failure
// (EIO when the system wrote nothing and said no more).
inline int writeAll(int fd, const void* bytes, size_t length)
{
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(fd, next, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        next += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// The same at offset `at`, leaving the file offset where it was.
inline int writeAllAt(int fd, const void* bytes, size_t length, off_t at)
{
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, next, length, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        next += n;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace kv::platform
