#pragma once
#include <filesystem>
#include <string>
#include <thread>

namespace kv::test {

// Reads what is written into a FIFO, on a thread of its own, until the
// writers are done. The reader holds the FIFO open for writing itself until
// finish(), so a writer that comes late is not missed and one that never
// comes (a FIFO replaced by a file, say) ends the read at finish() instead of
// hanging it; every read also has a deadline.
class FifoReader {
public:
    explicit FifoReader(const std::filesystem::path& fifo);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Lets the read end once the other writers have closed, and answers
    // everything read.
    std::string finish();

private:
    int m_read = -1;
    int m_write = -1;
    std::string m_bytes;
    std::thread m_thread;
};

}  // namespace kv::test
