/*
 * Drains the FIFO into one string on a background thread, which polls in steps of 100 ms and stops
 * at end of file, at a read error or after 120 seconds. While the object keeps its own write end
 * open, end of file cannot arrive. finish() closes that end and joins the thread before it reads
 * the string, so no lock is needed.
 */
#include "tests/support/FifoReader.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kv::test {

FifoReader::FifoReader(const std::filesystem::path& fifo)
    // Opening for reading without waiting makes the FIFO have a reader, so
    // opening it for writing without waiting succeeds.
    : m_read(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
      m_write(m_read >= 0 ? ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1)
{
    if (m_read < 0 || m_write < 0) return;
    m_thread = std::thread([this] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        char chunk[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready {m_read, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = ::read(m_read, chunk, sizeof chunk);
            if (n > 0) {
                m_bytes.append(chunk, size_t(n));
            } else if (n == 0 || errno != EAGAIN) {
                return;
            }
        }
    });
}

FifoReader::~FifoReader() { (void)finish(); }

std::string FifoReader::finish()
{
    if (m_write >= 0) ::close(m_write);
    m_write = -1;
    if (m_thread.joinable()) m_thread.join();
    // Closed after the join, because the thread still polls this descriptor until it returns. A
    // second call finds -1 and no joinable thread, and answers the same bytes again.
    if (m_read >= 0) ::close(m_read);
    m_read = -1;
    return m_bytes;
}

}  // namespace kv::test
