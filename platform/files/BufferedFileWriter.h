#pragma once
#include "platform/bytes/ZeroedArray.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace kv::platform {

// Writes a long file's bytes on a thread of its own, a buffer at a time,
// and starts each on its way to the disk as it goes: the caller goes on
// making bytes while the system copies them and the disk takes them, and the
// flush that makes the file whole finds little left. The thread sends on
// what it wrote after each buffer while the disk keeps up, and ever more
// seldom (up to 16 MiB apart) once the caller has had to wait for it, so that
// a slow disk is not made slower. An output shorter than a buffer never
// starts the thread; its bytes are written by the caller at the finish.
//
// The bytes go into a regular file from the offset it had when the writer
// was made, each buffer at its own place, so that the caller's last bytes
// need not wait for the thread's. One thread writes into the object at a
// time. The writer's thread blocks every signal, so that they reach the
// caller's threads as before. The buffers are mapped with their pages given
// at once, so that filling them costs no fault a page.
class BufferedFileWriter {
public:
    static constexpr size_t kBufferSize = size_t(256) << 10;
    static constexpr int kMostBuffersBetweenFlushes = 64;

    // How the thread sends the bytes it wrote at [at, at + length) on to the
    // disk: 0, or -1 with errno set. It need not wait for them; the caller's
    // own flush after the finish makes the file whole.
    using Flush = int (*)(int fd, off_t at, off_t length);
    // Starts the range on its way to the disk where the system can (Linux),
    // once the bytes before it are there, else flushes the file's data.
    static int startWriteback(int fd, off_t at, off_t length);

    // Writes into `fd`, which stays the caller's to close after the end.
    explicit BufferedFileWriter(int fd, Flush flush = startWriteback);
    // Ends the thread; bytes it was not handed are dropped.
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Takes the bytes; a full buffer goes to the thread, the caller waiting
    // while the thread still has the other one. False once a write or a
    // flush failed, which may have been a buffer or two before.
    [[nodiscard]] bool write(const void* bytes, size_t length);
    // Writes what is left and waits until every byte is in the file; the
    // flush the thread may still be making goes on. The first failure's
    // errno, or 0.
    [[nodiscard]] int finish();
    // After the finish and the caller's own flush: waits for the thread's
    // last flush. The first failure's errno, or 0.
    [[nodiscard]] int end();

    // The first failure's errno so far, or 0.
    int error() const { return m_error.load(std::memory_order_relaxed); }
    // The bytes handed to the thread so far: whole buffers.
    uint64_t bytesHandedOver() const { return m_handedOver; }

private:
    void handOver();
    bool startThread();
    void run();
    void fail(int failure);
    bool haveBuffer(int which);

    int m_fd;
    Flush m_flush;
    off_t m_start;  // where the first byte goes
    ZeroedArray<char> m_buffers[2];
    int m_filling = 0;    // the buffer the caller fills
    size_t m_filled = 0;  // of it
    uint64_t m_handedOver = 0;
    std::atomic<int> m_error {0};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under m_mutex: the buffer the thread is to write or writes, how much
    // of it and where it goes; none when the thread is not writing.
    int m_queued = -1;
    size_t m_queuedLength = 0;
    off_t m_queuedAt = 0;
    bool m_stop = false;
    bool m_callerWaited = false;  // for the thread since its last flush began
    int m_flushEvery = 1;         // buffers written between flushes
    int m_writtenSinceFlush = 0;
    off_t m_unflushedFrom = -1;  // where the bytes written since the last flush begin
    std::thread m_thread;
};

}  // namespace kv::platform
