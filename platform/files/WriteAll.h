#pragma once
#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace kv::platform {

namespace write_all {
// Calls `write(next, left)` until every byte is written, again after an
// interruption or a short write; `write` answers what ::write answers.
template <class Write>
int every(const void* bytes, size_t length, Write write)
{
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = write(next, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        next += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}
}  // namespace write_all

// Writes every one of `length` bytes into `fd`, at its file offset, again
// after an interruption or a short write. 0, or the errno of the failure
// (EIO when the system wrote nothing and said no more).
inline int writeAll(int fd, const void* bytes, size_t length)
{
    return write_all::every(bytes, length, [fd](const char* next, size_t left) { return ::write(fd, next, left); });
}

// The same at offset `at`, leaving the file offset where it was.
inline int writeAllAt(int fd, const void* bytes, size_t length, off_t at)
{
    const auto* first = static_cast<const char*>(bytes);
    return write_all::every(bytes, length,
        [fd, first, at](const char* next, size_t left) { return ::pwrite(fd, next, left, at + (next - first)); });
}

}  // namespace kv::platform
