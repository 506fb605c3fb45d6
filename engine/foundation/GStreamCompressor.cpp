/*
 * Packs and unpacks streams in memory: the input is read whole, converted by one zlib call and
 * written out. The buffer given to zlib sets the limit, the input's own size when packing and
 * kMaxUncompressed when unpacking, and zlib reports an error when the result does not fit.
 */
#include "engine/foundation/GStreamCompressor.h"

#include <zlib.h>

#include <vector>

namespace {

// The length of a stream from its start to its end, leaving it at its start;
// -1 when it cannot seek.
long long inputLength(std::istream& in)
{
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (!in || end < 0) return -1;
    return static_cast<long long>(end);
}

bool readAll(std::istream& in, std::vector<Bytef>& bytes)
{
    const long long n = inputLength(in);
    if (n < 0) return false;
    bytes.resize(static_cast<size_t>(n));
    return n == 0 || in.read(reinterpret_cast<char*>(bytes.data()), n).gcount() == n;
}

bool writeAll(std::ostream& out, const Bytef* bytes, uLongf n)
{
    std::streambuf* buf = out.rdbuf();
    if (buf == nullptr) return false;
    // sputn() works below the stream and does not change its state, so a short write has to set
    // badbit here.
    if (n != 0 &&
        buf->sputn(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n)) !=
            static_cast<std::streamsize>(n)) {
        out.setstate(std::ios::badbit);
        return false;
    }
    return out.good();
}

}  // namespace

bool GStreamCompressor::compress(std::istream& in, std::ostream& out)
{
    std::vector<Bytef> input;
    if (!readAll(in, input)) return false;
    // The packed form must fit in a buffer the size of the input.
    std::vector<Bytef> packed(input.size());
    // An empty input gives zlib a buffer of 0 bytes, so it fails as well.
    uLongf packedLength = static_cast<uLongf>(packed.size());
    const int status = ::compress(packed.data(), &packedLength, input.data(), static_cast<uLong>(input.size()));

    // The end position is taken as the capacity, so `out` must already have its full size. A
    // packed length of 900 against an end at 800 is refused before anything is written.
    out.seekp(0, std::ios::end);
    const auto capacity = out.tellp();
    out.seekp(0, std::ios::beg);
    if (status != Z_OK || !out || capacity < 0 ||
        static_cast<unsigned long long>(packedLength) > static_cast<unsigned long long>(capacity))
        return false;
    return writeAll(out, packed.data(), packedLength);
}

bool GStreamCompressor::uncompress(std::istream& in, std::ostream& out)
{
    std::vector<Bytef> input;
    if (!readAll(in, input)) return false;
    std::vector<Bytef> unpacked(kMaxUncompressed);
    uLongf unpackedLength = kMaxUncompressed;
    if (::uncompress(unpacked.data(), &unpackedLength, input.data(), static_cast<uLong>(input.size())) != Z_OK)
        return false;
    // Unlike compress(), this writes at the current position of `out`.
    return writeAll(out, unpacked.data(), unpackedLength);
}
