#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// Compresses the serialised settings of a DEVMODE into a plain zlib stream
// (default level, zlib header and Adler-32 trailer, the same bytes a
// whole-buffer compress gives) and inflates them again. It keeps one deflate
// and one inflate state for the process and resets them between calls:
// setting up a deflate state costs far more than packing a settings tree.
// It keeps the last input it packed with its packed form, and answers the
// same input again from it. Calls are serialised; each one is short.
class GSettingsPacker final {
public:
    GSettingsPacker();
    ~GSettingsPacker();
    GSettingsPacker(const GSettingsPacker&) = delete;
    GSettingsPacker& operator=(const GSettingsPacker&) = delete;

    // The process's packer.
    static GSettingsPacker& shared();

    // Packs `size` bytes into `out`. The packed length, or 0 with `out`
    // untouched when zlib fails or when the packed form does not fit
    // `capacity` (it may be longer than the input).
    [[nodiscard]] size_t pack(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);
    // Inflates one complete zlib stream from the first `size` bytes of
    // `data` into `out`. False on corrupt or incomplete data and when the
    // result does not fit `capacity`; `produced` is the inflated length.
    [[nodiscard]] bool unpack(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t& produced);

private:
    struct Streams;
    std::mutex m_mutex;
    std::unique_ptr<Streams> m_streams;  // null when zlib could not start
};
