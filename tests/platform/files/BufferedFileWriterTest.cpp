#include "platform/files/BufferedFileWriter.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::platform::BufferedFileWriter;

constexpr size_t kBuffer = BufferedFileWriter::kBufferSize;

// `length` bytes that show a piece out of place or a byte lost.
std::string patterned(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4099) % 251);
    return bytes;
}

class BufferedFileWriterTest : public ::testing::Test {
protected:
    int openNew(const char* name, int flags = O_WRONLY | O_CREAT | O_TRUNC)
    {
        m_path = m_root.path() / name;
        m_fd = ::open(m_path.c_str(), flags | O_CLOEXEC, 0644);
        return m_fd;
    }
    void TearDown() override
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    uintmax_t sizeNow() const { return fs::file_size(m_path); }

    kv::test::TempStateRoot m_root;
    fs::path m_path;
    int m_fd = -1;
};

// Every byte reaches the file in order, whatever the sizes of the writes;
// whole buffers go to the thread as they fill, and a short output is left
// to the finish.
TEST_F(BufferedFileWriterTest, EveryByteArrivesInOrder)
{
    const struct {
        const char* name;
        size_t length;
        size_t piece;  // the size of each write
    } cases[] = {
        {"nothing", 0, 1},
        {"less than a buffer", 1000, 7},
        {"one buffer exactly", kBuffer, 4096},
        {"three buffers and a part, odd pieces", 3 * kBuffer + 12345, 7001},
        {"a write larger than both buffers", 5 * kBuffer / 2 + 3, 5 * kBuffer / 2 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(openNew(c.name), 0);
        const std::string bytes = patterned(c.length);
        BufferedFileWriter writer(m_fd);
        for (size_t at = 0; at < c.length; at += c.piece)
            ASSERT_TRUE(writer.write(bytes.data() + at, std::min(c.piece, c.length - at)));
        const uint64_t whole = c.length / kBuffer * kBuffer;
        EXPECT_EQ(writer.bytesHandedOver(), whole);
        // The thread has written every buffer but the last it was handed.
        EXPECT_GE(sizeNow() + kBuffer, whole);
        if (whole == 0) {
            EXPECT_EQ(sizeNow(), 0u);
        }
        ASSERT_EQ(writer.finish(), 0);
        EXPECT_EQ(writer.end(), 0);
        EXPECT_TRUE(kv::test::fileBytes(m_path) == bytes);
    }
}

// A descriptor that cannot be written: a long output learns it at a later
// write, a short one at the finish; neither is told success.
TEST_F(BufferedFileWriterTest, AFailureIsToldAtALaterWriteOrAtTheFinish)
{
    for (const size_t length : {size_t(10), 4 * kBuffer}) {
        SCOPED_TRACE(length);
        ASSERT_GE(openNew("read-only", O_RDONLY | O_CREAT), 0);
        const std::string bytes = patterned(length);
        BufferedFileWriter writer(m_fd);
        bool written = true;
        for (size_t at = 0; written && at < length; at += 4096)
            written = writer.write(bytes.data() + at, std::min<size_t>(4096, length - at));
        EXPECT_EQ(written, length < kBuffer);
        EXPECT_EQ(writer.finish(), EBADF);
        EXPECT_EQ(writer.end(), EBADF);
        EXPECT_FALSE(writer.write("x", 1));
        ::close(std::exchange(m_fd, -1));
    }
}

std::atomic<int> g_flushes {0};
// The end of the range the last flush was given, -1 once a flush's range
// did not begin there (a byte sent twice or never).
std::atomic<off_t> g_flushedTo {0};

int quickFlush(int, off_t at, off_t length)
{
    ++g_flushes;
    off_t expected = at;
    if (!g_flushedTo.compare_exchange_strong(expected, at + length)) g_flushedTo = -1;
    return 0;
}

int slowFlush(int fd, off_t at, off_t length)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return quickFlush(fd, at, length);
}

// While the disk keeps up, each buffer is flushed as it is written; a
// flush the caller has to wait for comes ever more seldom, so that a slow
// disk does not hold the caller back a flush a buffer. Each flush is given
// the bytes written since the one before, from the file's start on.
TEST_F(BufferedFileWriterTest, FlushesComeMoreSeldomOnceTheCallerWaitsForThem)
{
    constexpr int kBuffers = 40;
    const std::string bytes = patterned(kBuffers * kBuffer);
    const struct {
        const char* name;
        BufferedFileWriter::Flush flush;
        std::chrono::milliseconds pause;  // of the caller after each buffer
        int fewestFlushes, mostFlushes;
    } cases[] = {
        // A caller held back once by a busy machine still sees every
        // second buffer flushed.
        {"a quick disk, a slow caller", quickFlush, std::chrono::milliseconds(10), kBuffers / 2, kBuffers},
        // 20 ms a flush would hold the caller back 0.8 s; the spacing
        // doubles from 1 buffer on each wait, so a handful is enough.
        {"a slow disk, a quick caller", slowFlush, std::chrono::milliseconds(0), 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_flushes = 0;
        g_flushedTo = 0;
        ASSERT_GE(openNew(c.name), 0);
        BufferedFileWriter writer(m_fd, c.flush);
        for (int i = 0; i < kBuffers; ++i) {
            ASSERT_TRUE(writer.write(bytes.data() + i * kBuffer, kBuffer));
            std::this_thread::sleep_for(c.pause);
        }
        ASSERT_EQ(writer.finish(), 0);
        ASSERT_EQ(writer.end(), 0);
        EXPECT_GE(g_flushes.load(), c.fewestFlushes);
        EXPECT_LE(g_flushes.load(), c.mostFlushes);
        // The last flush may leave the final buffers to the caller's own.
        EXPECT_GT(g_flushedTo.load(), 0);
        EXPECT_EQ(g_flushedTo.load() % static_cast<off_t>(kBuffer), 0);
        EXPECT_TRUE(kv::test::fileBytes(m_path) == bytes);
        ::close(std::exchange(m_fd, -1));
    }
}

// A writer given up on ends its thread without waiting for a finish.
TEST_F(BufferedFileWriterTest, AWriterGivenUpOnEndsItsThread)
{
    ASSERT_GE(openNew("abandoned"), 0);
    const std::string bytes = patterned(3 * kBuffer);
    {
        BufferedFileWriter writer(m_fd);
        ASSERT_TRUE(writer.write(bytes.data(), bytes.size()));
    }
    EXPECT_LE(sizeNow(), bytes.size());
}

}  // namespace
