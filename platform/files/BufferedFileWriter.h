#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kv::platform {

// Writes a long file's bytes on a thread of its own, a buffer at a time,
// and flushes them to the disk whenever that thread has nothing else to
// do: the caller goes on making bytes while the system copies them and the
// disk takes them, and the flush that makes the file whole finds little
// left. An output shorter than a buffer never starts the thread; its bytes
// are written by the caller at the finish.
//
// One thread writes into the object at a time. The thread blocks every
// signal, so that they reach the caller's threads as before.
class BufferedFileWriter {
public:
    static constexpr size_t kBufferSize = size_t(1) << 20;

    // Writes into `fd`, which stays the caller's to close after the finish
    // or the end of the object.
    explicit BufferedFileWriter(int fd);
    // Waits for the thread; bytes it was not handed are dropped.
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Takes the bytes; a full buffer goes to the thread, the caller waiting
    // while the thread still has the other one. False once a write or a
    // flush failed, which may have been a buffer or two before.
    [[nodiscard]] bool write(const void* bytes, size_t length);
    // Writes what is left and waits until every byte is in the file,
    // flushed where the thread had the time. The first failure's errno, or
    // 0.
    [[nodiscard]] int finish();

    // The first failure's errno so far, or 0.
    int error() const { return m_error.load(std::memory_order_relaxed); }
    // The bytes handed to the thread so far: whole buffers.
    uint64_t bytesHandedOver() const { return m_handedOver; }

private:
    void handOver();
    bool startThread();
    void run();
    void fail(int failure);
    int writeAll(const char* bytes, size_t length);
    void stopThread();

    int m_fd;
    std::unique_ptr<char[]> m_buffers[2];
    int m_filling = 0;      // the buffer the caller fills
    size_t m_filled = 0;    // of it
    uint64_t m_handedOver = 0;
    std::atomic<int> m_error {0};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under m_mutex: the buffer the thread is to write or writes, and how
    // much of it; none when the thread is idle.
    int m_queued = -1;
    size_t m_queuedLength = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace kv::platform
