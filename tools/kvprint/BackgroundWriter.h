#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::platform {
class OutputFile;
}

namespace kvprint {

// Writes bytes into an output file on a thread of its own, a batch at a
// time, while the thread that gives them goes on: one batch is gathered
// while the one before is written. Bytes fewer than a batch in all are
// written by flush() without a thread, and so are all when no thread can be
// started. A failed write is told by the calls that follow it; the file
// keeps its problem. The giver reads the file's state only after flush().
class BackgroundWriter {
public:
    // Bytes gathered before they go to the writer's thread.
    static constexpr size_t kBatchBytes = 256 * 1024;

    explicit BackgroundWriter(kv::platform::OutputFile& file);
    // Writes what is held and waits for the writer's thread.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Takes the bytes; false once a write of the file failed.
    [[nodiscard]] bool write(const void* bytes, size_t length);
    // Returns when every byte taken is in the file; false once a write
    // failed.
    [[nodiscard]] bool flush();
    bool failed() const { return m_failed.load(std::memory_order_acquire); }

private:
    // Hands the gathered bytes over once the batch before is written.
    void handOver();
    // Writes the gathered bytes on this thread.
    void writeHere();
    void writeBatches();

    kv::platform::OutputFile& m_file;
    std::vector<char> m_gathering;  // the giver's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_handed;  // the writer's while m_writing
    bool m_writing = false;
    bool m_stopping = false;
    std::atomic<bool> m_failed = false;
    bool m_alone = false;  // no writer's thread could be started
    std::thread m_writer;
};

}  // namespace kvprint
