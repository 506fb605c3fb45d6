#pragma once
#include <istream>
#include <ostream>

// Packs a whole stream with zlib (default level, zlib header and Adler-32
// trailer) and unpacks it again; the private DEVMODE keeps the settings this
// way. Both operations work on whole buffers in one zlib call.
class GStreamCompressor {
public:
    // Compresses every byte of `in` (from its start to its end) into `out` at
    // position 0. False, with `out` untouched, when zlib fails, when the packed
    // form is not smaller than the input, or when it exceeds the capacity of
    // `out` (its end position).
    [[nodiscard]] static bool compress(std::istream& in, std::ostream& out);
    // Uncompresses every byte of `in` into `out`. False on corrupt data, on
    // data that unpacks to more than kMaxUncompressed bytes, or when `out`
    // could not take every byte.
    [[nodiscard]] static bool uncompress(std::istream& in, std::ostream& out);

    static constexpr unsigned long kMaxUncompressed = 16000;
};
