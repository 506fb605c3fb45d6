#include "platform/files/BufferedFileWriter.h"

#include "platform/files/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace kv::platform {

BufferedFileWriter::BufferedFileWriter(int fd, Flush flush)
    : m_fd(fd), m_flush(flush), m_start(std::max<off_t>(::lseek(fd, 0, SEEK_CUR), 0))
{ }

BufferedFileWriter::~BufferedFileWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

int BufferedFileWriter::startWriteback(int fd, off_t at, off_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Neither commits the file system's journal. The bytes before the range
    // were started on their way by an earlier call: the thread waits for
    // the disk to have them, so that the caller's flush at the end waits
    // only for the last range, however long the file. A file system or a
    // kernel without it has the data flushed instead.
    if ((at == 0 || ::sync_file_range(fd, 0, at, SYNC_FILE_RANGE_WAIT_BEFORE) == 0) &&
        ::sync_file_range(fd, at, length, SYNC_FILE_RANGE_WRITE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ESPIPE) return -1;
    return ::fdatasync(fd);
#else
    (void)at;
    (void)length;
    return ::fdatasync(fd);
#endif
}

bool BufferedFileWriter::haveBuffer(int which)
{
    if (m_buffers[which].data() != nullptr) return true;
    try {
        m_buffers[which] = ZeroedArray<char>(kBufferSize, ZeroedArray<char>::Pages::eAtOnce);
    } catch (const std::bad_alloc&) {
        fail(ENOMEM);
        return false;
    }
    return true;
}

bool BufferedFileWriter::write(const void* bytes, size_t length)
{
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0 && error() == 0) {
        if (!haveBuffer(m_filling)) break;
        const size_t room = std::min(length, kBufferSize - m_filled);
        std::memcpy(m_buffers[m_filling].data() + m_filled, next, room);
        m_filled += room;
        next += room;
        length -= room;
        if (m_filled == kBufferSize) handOver();
    }
    return error() == 0;
}

// The full buffer goes to the thread, started at the first; the caller
// goes on with the other once the thread has written it. Where no thread
// can be had, the caller writes the buffer itself.
void BufferedFileWriter::handOver()
{
    const off_t at = m_start + static_cast<off_t>(m_handedOver);
    if (!m_thread.joinable() && !startThread()) {
        fail(writeAllAt(m_fd, m_buffers[m_filling].data(), m_filled, at));
    } else {
        std::unique_lock lock(m_mutex);
        if (m_queued >= 0) {
            m_callerWaited = true;
            m_changed.wait(lock, [this] { return m_queued < 0; });
        }
        m_queued = m_filling;
        m_queuedLength = m_filled;
        m_queuedAt = at;
        lock.unlock();
        m_changed.notify_all();
        m_filling = 1 - m_filling;
    }
    m_handedOver += m_filled;
    m_filled = 0;
}

bool BufferedFileWriter::startThread()
{
    // Made with every signal blocked, the thread keeps them so.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        m_thread = std::thread(&BufferedFileWriter::run, this);
    } catch (const std::system_error&) {
        // No thread to be had: the caller writes each buffer itself.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return m_thread.joinable();
}

void BufferedFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_queued >= 0 || m_stop; });
        if (m_queued < 0) return;
        const char* bytes = m_buffers[m_queued].data();
        const size_t length = m_queuedLength;
        const off_t at = m_queuedAt;
        lock.unlock();
        if (error() == 0) fail(writeAllAt(m_fd, bytes, length, at));
        lock.lock();
        m_queued = -1;
        m_changed.notify_all();
        if (m_unflushedFrom < 0) m_unflushedFrom = at;
        if (m_stop || error() != 0 || ++m_writtenSinceFlush < m_flushEvery) continue;
        // Nothing waits to be written: the time goes to the disk. A flush
        // the caller had to wait for comes half as often from now on.
        const off_t from = std::exchange(m_unflushedFrom, -1);
        const off_t to = at + static_cast<off_t>(length);
        m_writtenSinceFlush = 0;
        m_callerWaited = false;
        lock.unlock();
        if (m_flush(m_fd, from, to - from) != 0) fail(errno);
        lock.lock();
        if (m_callerWaited) m_flushEvery = std::min(2 * m_flushEvery, kMostBuffersBetweenFlushes);
    }
}

void BufferedFileWriter::fail(int failure)
{
    int none = 0;
    if (failure != 0) m_error.compare_exchange_strong(none, failure, std::memory_order_relaxed);
}

int BufferedFileWriter::finish()
{
    // The last bytes go in beside the buffer the thread may be writing.
    if (error() == 0 && m_filled > 0)
        fail(writeAllAt(m_fd, m_buffers[m_filling].data(), m_filled, m_start + static_cast<off_t>(m_handedOver)));
    m_filled = 0;
    if (m_thread.joinable()) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued < 0; });
        m_stop = true;
        lock.unlock();
        m_changed.notify_all();
    }
    return error();
}

int BufferedFileWriter::end()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return error();
}

}  // namespace kv::platform
