#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kv::platform {

// What kept a bounded read from giving the content.
enum class InputFault : uint8_t {
    eNone,
    eMissing,
    eDirectory,
    eNotRegular,  // a FIFO, a device, a socket: never read, so never waited on
    eTooLarge,
    eUnreadable,  // `error` tells why
};

// The content of an input read whole, or why it was not.
struct InputBytes {
    std::string bytes;  // empty unless fault is eNone
    InputFault fault = InputFault::eNone;
    int error = 0;     // the errno of an eUnreadable read
    size_t limit = 0;  // the largest content the read took

    explicit operator bool() const { return fault == InputFault::eNone; }
    // The reason as a tool says it after the input's name: "no such file",
    // "it is a directory", "it is not a regular file", "it is larger than
    // 16 MiB" or the system's text.
    std::string problem() const;
};

// Reads a regular file of at most `maxBytes` bytes. Anything else is refused
// without reading from it, and opening never blocks (a FIFO without a writer
// is refused, not waited on). A file that grows past the limit while it is
// read, or that tells no size (as /proc does), is read up to the limit only.
InputBytes readInputFile(const std::filesystem::path& file, size_t maxBytes);

// A regular file opened with readInputFile's checks and read a piece at a
// time, so that its content is never held whole. The descriptor is closed
// with the reader.
class InputReader {
public:
    InputReader() = default;
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    ~InputReader();

    // Opens `file`, refused as readInputFile refuses it (the fault is then
    // kept); false when refused.
    bool open(const std::filesystem::path& file, size_t maxBytes);
    // Reads up to `room` bytes into `into`; 0 at the end of the file, after a
    // read error, or once more than `maxBytes` have come (the fault is then
    // kept).
    size_t read(char* into, size_t room);
    // What kept the file from being read whole: its fault and `problem()`.
    const InputBytes& status() const { return m_status; }

private:
    int m_fd = -1;
    size_t m_taken = 0;
    InputBytes m_status;
};

// Reads an open descriptor (standard input: a pipe, a terminal or a
// redirected file) to its end, refused once it gives more than `maxBytes`.
InputBytes readInputStream(int fd, size_t maxBytes);

// A byte count as limits are stated: "1 GiB", "64 MiB", "512 KiB" or
// "100 bytes".
std::string byteCountText(size_t bytes);

}  // namespace kv::platform
