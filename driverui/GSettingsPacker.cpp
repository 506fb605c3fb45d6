#include "driverui/GSettingsPacker.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <vector>

struct GSettingsPacker::Streams {
    z_stream deflater {};
    z_stream inflater {};
    bool deflaterReady = false;
    bool inflaterReady = false;
    std::vector<uint8_t> scratch;
    // The last settings packed and their packed form: a stream is a function
    // of its input alone, and a printer's set-ups pack the same settings
    // again and again.
    std::vector<uint8_t> lastInput, lastPacked;

    Streams()
    {
        deflaterReady = deflateInit(&deflater, Z_DEFAULT_COMPRESSION) == Z_OK;
        inflaterReady = inflateInit(&inflater) == Z_OK;
    }
    ~Streams()
    {
        if (deflaterReady) deflateEnd(&deflater);
        if (inflaterReady) inflateEnd(&inflater);
    }
};

GSettingsPacker::GSettingsPacker() : m_streams(std::make_unique<Streams>()) { }

GSettingsPacker::~GSettingsPacker() = default;

GSettingsPacker& GSettingsPacker::shared()
{
    static GSettingsPacker packer;
    return packer;
}

size_t GSettingsPacker::pack(const uint8_t* data, size_t size, uint8_t* out, size_t capacity)
{
    if (data == nullptr || out == nullptr || size > UINT_MAX) return 0;
    std::lock_guard guard(m_mutex);
    if (!m_streams || !m_streams->deflaterReady) return 0;
    std::vector<uint8_t>& lastInput = m_streams->lastInput;
    std::vector<uint8_t>& lastPacked = m_streams->lastPacked;
    if (!lastPacked.empty() && size == lastInput.size() && std::memcmp(data, lastInput.data(), size) == 0) {
        if (lastPacked.size() > capacity) return 0;
        std::memcpy(out, lastPacked.data(), lastPacked.size());
        return lastPacked.size();
    }
    z_stream& z = m_streams->deflater;
    if (deflateReset(&z) != Z_OK) return 0;
    // Packed into a scratch block first, so that a result that does not fit
    // leaves `out` as it was. One byte of room past the limit tells a stream
    // that just fits from one that does not. A stream longer than its input
    // (short or incompressible data) is fine as long as it fits.
    const size_t limit = capacity;
    std::vector<uint8_t>& scratch = m_streams->scratch;
    scratch.resize(limit + 1);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    const int result = deflate(&z, Z_FINISH);
    const size_t packed = scratch.size() - z.avail_out;
    if (result != Z_STREAM_END || packed > limit) return 0;
    std::memcpy(out, scratch.data(), packed);
    lastInput.assign(data, data + size);
    lastPacked.assign(scratch.data(), scratch.data() + packed);
    return packed;
}

bool GSettingsPacker::unpack(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t& produced)
{
    produced = 0;
    if (data == nullptr || out == nullptr || size > UINT_MAX || capacity > UINT_MAX) return false;
    std::lock_guard guard(m_mutex);
    if (!m_streams || !m_streams->inflaterReady) return false;
    z_stream& z = m_streams->inflater;
    if (inflateReset(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(capacity);
    const int result = inflate(&z, Z_FINISH);
    produced = capacity - z.avail_out;
    return result == Z_STREAM_END;
}
