/*
 * Output with two buffers: the giver fills m_gathering, and at a full batch handOver() swaps it
 * with m_handed, which a second thread running writeBatches() puts into the file. m_writing,
 * guarded by m_mutex, says whose turn m_handed is, and m_changed tells both sides that it moved.
 * The thread is started at the first full batch.
 */
#include "tools/kvprint/BackgroundWriter.h"

#include "platform/files/OutputFile.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kvprint {

BackgroundWriter::BackgroundWriter(kv::platform::OutputFile& file) : m_file(file) { m_gathering.reserve(kBatchBytes); }

BackgroundWriter::~BackgroundWriter()
{
    (void)flush();
    {
        const std::lock_guard lock(m_mutex);
        // Set after flush(), so the writer's thread finds no batch left and returns, and the join
        // below can end.
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_writer.joinable()) m_writer.join();
}

bool BackgroundWriter::write(const void* bytes, size_t length)
{
    if (failed()) return false;
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0) {
        // With 200 KiB gathered and 100 KiB given, 56 KiB fill the batch and the other 44 KiB
        // start the next.
        const size_t room = kBatchBytes - std::min(kBatchBytes, m_gathering.size());
        const size_t taken = std::min(room, length);
        m_gathering.insert(m_gathering.end(), next, next + taken);
        next += taken;
        length -= taken;
        if (m_gathering.size() >= kBatchBytes) handOver();
    }
    return !failed();
}

bool BackgroundWriter::flush()
{
    // Bytes fewer than a batch, all there were, need no thread.
    if (!m_writer.joinable()) {
        writeHere();
        return !failed();
    }
    if (!m_gathering.empty()) handOver();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_writing; });
    return !failed();
}

void BackgroundWriter::writeHere()
{
    if (!m_gathering.empty() && !m_file.write(m_gathering.data(), m_gathering.size()))
        m_failed.store(true, std::memory_order_release);
    m_gathering.clear();
}

void BackgroundWriter::handOver()
{
    if (!m_writer.joinable() && !m_alone) {
        try {
            m_writer = std::thread([this] { writeBatches(); });
        } catch (const std::system_error&) {
            m_alone = true;
        }
    }
    if (m_alone) {
        writeHere();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_writing; });
    // The written batch's memory gathers the next one.
    m_handed.clear();
    std::swap(m_handed, m_gathering);
    m_writing = true;
    m_changed.notify_all();
}

void BackgroundWriter::writeBatches()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_writing || m_stopping; });
        if (!m_writing) return;
        // Unlocked during the write so that flush() and handOver() can reach their wait; m_writing
        // keeps them off m_handed meanwhile.
        lock.unlock();
        // The file drops the bytes after a failed write.
        const bool good = m_file.write(m_handed.data(), m_handed.size());
        lock.lock();
        // Set before m_writing falls, so a flush() that wakes sees the failure.
        if (!good) m_failed.store(true, std::memory_order_release);
        m_writing = false;
        m_changed.notify_all();
    }
}

}  // namespace kvprint
