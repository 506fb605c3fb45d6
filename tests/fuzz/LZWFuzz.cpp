#include "tests/fuzz/LZWFuzz.h"

#include "engine/raster/GLZWCodec.h"

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Keeps at most a fixed number of bytes, like a consumer that expands into
// exactly the length a compressed bitmap announces; one more fails the
// stream.
class LzwBoundedSink : public std::streambuf {
public:
    explicit LzwBoundedSink(size_t limit) : m_limit(limit) { }
    size_t written() const { return m_written; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (m_written == m_limit) return traits_type::eof();
        ++m_written;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        const auto room = static_cast<std::streamsize>(m_limit - m_written);
        const std::streamsize taken = n < room ? n : room;
        m_written += static_cast<size_t>(taken);
        return taken;
    }

private:
    size_t m_limit;
    size_t m_written = 0;
};

}  // namespace

namespace kv::fuzz {

void fuzzLZW(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // One codec serves every input, as a generator's serves every bitmap:
    // each stream starts from a reset dictionary whatever came before.
    static GLZWCodec codec;
    {
        std::istringstream in(bytes);
        LzwBoundedSink sink(1u << 16);
        std::ostream out(&sink);
        const int32_t result = codec.decode(in, out);
        if (result != 0 && result != 1) std::abort();
        if (sink.written() > (1u << 16)) std::abort();
    }
    std::istringstream in(bytes);
    std::ostringstream encoded;
    if (codec.encode(in, encoded) != 1) std::abort();
    std::istringstream back(encoded.str());
    std::ostringstream decoded;
    if (codec.decode(back, decoded) != 1 || decoded.str() != bytes) std::abort();
}

}  // namespace kv::fuzz
