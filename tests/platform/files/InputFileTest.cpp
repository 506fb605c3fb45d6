/*
 * Checks that input is either delivered whole within a byte limit or refused with a fault and a
 * readable reason. The same rules are tried on a file read in one call, on a file read in pieces
 * and on an open stream. A whole read that is refused hands over no bytes. With the piecewise
 * reader, open comes first, then reads until one returns 0, and only the status then tells a
 * proper end from a refusal.
 */
#include "platform/files/InputFile.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::platform::InputFault;

// Every kind of input a tool meets, read with a limit of 8 bytes. None of
// them blocks: a FIFO without a writer is refused at once, /dev/zero is
// never read.
TEST(InputFileTest, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElse)
{
    const kv::test::TempStateRoot root;
    const fs::path dir = root.path();
    // Eight bytes meet the limit exactly and nine exceed it by one, which pins down the boundary.
    kv::test::writeFileBytes(dir / "eight", "12345678");
    kv::test::writeFileBytes(dir / "nine", "123456789");
    kv::test::writeFileBytes(dir / "empty", "");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "eight", dir / "link");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "sock").string();
    // The path has to be shorter than the fixed array. copy() adds no terminator, so the zeroed
    // structure must have at least one byte left to end the path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A size past the limit is refused from the file's size, without reading.
    {
        const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        // This gives the file a size of 1 TiB without writing data. The cast makes the shift
        // happen in off_t, as 40 places are too many for a 32-bit int.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 40), 0);
        ::close(fd);
    }

    const struct {
        fs::path input;
        InputFault fault;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {dir / "eight", InputFault::eNone, "12345678", ""},
        {dir / "empty", InputFault::eNone, "", ""},
        {dir / "link", InputFault::eNone, "12345678", ""},
        {dir / "nine", InputFault::eTooLarge, "", "it is larger than 8 bytes"},
        {dir / "sparse", InputFault::eTooLarge, "", "it is larger than 8 bytes"},
        {dir / "absent", InputFault::eMissing, "", "no such file"},
        {dir, InputFault::eDirectory, "", "it is a directory"},
        {dir / "fifo", InputFault::eNotRegular, "", "it is not a regular file"},
        {dir / "sock", InputFault::eNotRegular, "", "it is not a regular file"},
        {"/dev/zero", InputFault::eNotRegular, "", "it is not a regular file"},
        {dir / "eight" / "below", InputFault::eUnreadable, "", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string());
        const kv::platform::InputBytes read = kv::platform::readInputFile(c.input, 8);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(bool(read), c.fault == InputFault::eNone);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.problem(), c.problem);

        // Read three bytes at a time, the same bytes come or the same refusal.
        kv::platform::InputReader reader;
        EXPECT_EQ(reader.open(c.input, 8), c.fault == InputFault::eNone);
        std::string pieces;
        char piece[3];
        // With full pieces the eight bytes arrive as 3, 3 and 2, followed by 0. The loop also runs
        // after a failed open, where read has to return 0 and leave the fault unchanged.
        for (size_t n; (n = reader.read(piece, sizeof piece)) > 0;)
            pieces.append(piece, n);
        EXPECT_EQ(reader.status().fault, c.fault);
        EXPECT_EQ(pieces, c.bytes);
        EXPECT_EQ(reader.status().problem(), c.problem);
    }
    ::close(sock);
}

// A file that tells no size, as /proc's do, is read to its end or to the
// limit, never past it.
TEST(InputFileTest, AFileWithoutASizeIsReadToTheLimit)
{
    const kv::platform::InputBytes whole = kv::platform::readInputFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(whole) << whole.problem();
    EXPECT_NE(whole.bytes.find("Name:"), std::string::npos);
    const kv::platform::InputBytes cut = kv::platform::readInputFile("/proc/self/status", 16);
    EXPECT_EQ(cut.fault, InputFault::eTooLarge);
    EXPECT_EQ(cut.problem(), "it is larger than 16 bytes");

    // Read in pieces, the limit stops the reader after 16 bytes.
    kv::platform::InputReader reader;
    // Opening succeeds although the content is longer than 16 bytes, because no size gives that
    // away. The fault appears only while reading.
    ASSERT_TRUE(reader.open("/proc/self/status", 16));
    size_t taken = 0;
    char piece[5];
    for (size_t n; (n = reader.read(piece, sizeof piece)) > 0;)
        taken += n;
    // The bound leaves room for one byte past the limit, the one that would prove the file is
    // longer.
    EXPECT_LE(taken, 17u);
    EXPECT_EQ(reader.status().fault, InputFault::eTooLarge);
    // After a refusal, further reads go on returning 0 and do not resume.
    EXPECT_EQ(reader.read(piece, sizeof piece), 0u);
}

TEST(InputFileTest, AStreamIsReadToItsEndOrRefusedPastTheLimit)
{
    // The long inputs may not fit into the socket's buffer at once, so they need a writer running
    // beside the reader, and the reader has to join what arrives in parts.
    const struct {
        std::string sent;
        size_t limit;
        InputFault fault;
    } cases[] = {
        {"", 4, InputFault::eNone},
        {"abcd", 4, InputFault::eNone},
        {"abcde", 4, InputFault::eTooLarge},
        {std::string(300000, 'x'), 300000, InputFault::eNone},
        {std::string(300001, 'x'), 300000, InputFault::eTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.size());
        int channel[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
        // The writer gives up once the reader has closed its end.
        std::thread writer([&] {
            for (size_t done = 0; done < c.sent.size();) {
                // send may take only part of the data, hence the running offset. MSG_NOSIGNAL
                // turns a closed reader into an error result; otherwise SIGPIPE would end the test
                // process.
                const ssize_t n = ::send(channel[1], c.sent.data() + done, c.sent.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::close(channel[1]);
        });
        const kv::platform::InputBytes read = kv::platform::readInputStream(channel[0], c.limit);
        ::close(channel[0]);
        // The reading end is closed before this wait. After a refusal the writer may still be
        // blocked in send, and only that close lets it stop, so joining first could hang.
        writer.join();
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.bytes, c.fault == InputFault::eNone ? c.sent : "");
    }
}

TEST(InputFileTest, LimitsAreStatedInTheLargestWholeUnit)
{
    // A unit is used only if it divides the count evenly: 1536 is one and a half KiB and stays in
    // bytes, and 3 << 29 is one and a half GiB and becomes 1536 MiB. Zero would divide evenly by
    // every unit but is stated in bytes.
    const struct {
        size_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1000, "1000 bytes"},
        {1024, "1 KiB"},
        {1536, "1536 bytes"},
        {512u << 10, "512 KiB"},
        {64u << 20, "64 MiB"},
        {size_t(1) << 30, "1 GiB"},
        {size_t(3) << 29, "1536 MiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::platform::byteCountText(c.bytes), c.text) << c.bytes;
}

}  // namespace
