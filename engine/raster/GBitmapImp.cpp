/*
 * Holds the pixel data, palette and layout of one bitmap and turns spans of its rows into the
 * format a caller asks for. The constructor works out row sizes and channels first and then
 * expands run-length data, so that rows can be found by multiplication afterwards. convertScanLine
 * and storedScanLine both go through spanRows, which checks the span and locates the row of each
 * plane, and asStored, which decides whether the stored bytes can serve as they are. A refused
 * span, or data that is still compressed, shows up as 0 bytes or a null pointer.
 */
#include "engine/raster/GBitmapImp.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/raster/GPaletteTable.h"
#include "platform/bytes/BigEndian.h"
#include "platform/rw/RWPersistence.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

KV_REGISTER_CLASS(GBitmapImp);

bool isPalette(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GPaletteTable);
}

// Packed pixels from source byte `first` on, moved `shift` bits to the left:
// each output byte takes the next source byte's high bits while that byte
// still holds pixels of the span; the bits after the last pixel are copied as
// they stand.
uint32_t shiftSpan(uint8_t* out, const uint8_t* row, uint32_t first, uint32_t shift, uint32_t length, uint32_t last)
{
    // Eight bytes at a time while the byte after them still holds pixels:
    // the bytes read as one big-endian word, so that its bits move across
    // its bytes.
    uint32_t i = 0;
    // Starting at pixel 3 of 1-bit data, shift is 3: the word moves up 3 bits and the top 3 bits
    // of the ninth byte fill the gap. The test on last keeps that ninth byte within the span.
    for (; i + 8 <= length && first + i + 8 <= last; i += 8)
        kv::platform::StoreBigEndian64(out + i,
            kv::platform::ReadBigEndian64(row + first + i) << shift | uint64_t {row[first + i + 8]} >> (8 - shift));
    for (; i < length; ++i) {
        const uint32_t k = first + i;
        // For pixels 3 to 11, length is 2 and last is 1: out[0] is row[0] << 3 | row[1] >> 5, and
        // out[1] takes nothing from row[2], which may lie outside the data.
        const uint32_t next = k + 1 <= last ? row[k + 1] >> (8 - shift) : 0;
        out[i] = static_cast<uint8_t>((row[k] << shift) | next);
    }
    return length;
}

uint8_t grayOf(uint8_t red, uint8_t green, uint8_t blue)
{
    // The weights add up to 100, so white stays 255; pure red gives 30 * 255 / 100 = 76, rounded
    // down.
    return static_cast<uint8_t>((30 * red + 59 * green + 11 * blue) / 100);
}

}  // namespace

GBitmapImp::GBitmapImp(const GBitmapDescription& description)
    : m_owned(description.owned),
      m_dataSize(description.dataSize),
      m_bounds(description.bounds),
      m_bitsPerPixel(description.bitsPerPixel),
      m_planes(description.planes),
      m_compression(description.compression),
      m_rgbOrder(description.rgbOrder),
      m_bottomUp(description.bottomUp),
      m_data(description.data),
      m_rowAlignment(description.rowAlignment),
      m_palette(description.palette),
      m_rowsPerSegment(description.rowsPerSegment),
      m_extraValue(description.extraValue),
      m_segmentIncrement(description.segmentIncrement),
      m_hasMasks(description.hasMasks)
{
    m_channels[0].mask = description.redMask;
    m_channels[1].mask = description.greenMask;
    m_channels[2].mask = description.blueMask;
    // Decoding needs m_paddedRowBytes to size its output, so this comes before it. A failed
    // expansion is not reported by the constructor; it is left in m_expansionFailed.
    computeRowBytes();
    computeChannels();
    if (m_compression == eCompression_RLE4)
        (void)decodeRLE4();
    else if (m_compression == eCompression_RLE8)
        (void)decodeRLE8();
}

GBitmapImp::GBitmapImp(const GBitmapImp& other) : MPersistentClass(other) { copyFrom(other); }

GBitmapImp& GBitmapImp::copyFrom(const GBitmapImp& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    freeData();
    // The copy has data of its own even when the source had borrowed it. A source with a size but
    // no data passes on the size alone.
    if (other.m_data != nullptr && other.m_dataSize != 0) {
        m_data = new uint8_t[other.m_dataSize];
        std::memcpy(m_data, other.m_data, other.m_dataSize);
        m_dataSize = other.m_dataSize;
        m_owned = 1;
    } else {
        m_dataSize = other.m_dataSize;
    }
    setPalette(other.m_palette == nullptr ? nullptr : new GPaletteTable(*other.m_palette));
    m_bounds = other.m_bounds;
    m_bitsPerPixel = other.m_bitsPerPixel;
    m_planes = other.m_planes;
    m_compression = other.m_compression;
    m_rgbOrder = other.m_rgbOrder;
    m_bottomUp = other.m_bottomUp;
    m_rowAlignment = other.m_rowAlignment;
    m_handleCount = 1;
    m_rowsPerSegment = other.m_rowsPerSegment;
    m_extraValue = other.m_extraValue;
    m_segmentIncrement = other.m_segmentIncrement;
    m_expandedSize = other.m_expandedSize;
    m_expandedSizeKnown = other.m_expandedSizeKnown;
    m_rowBytes = other.m_rowBytes;
    m_paddedRowBytes = other.m_paddedRowBytes;
    m_hasMasks = other.m_hasMasks;
    std::copy(std::begin(other.m_channels), std::end(other.m_channels), std::begin(m_channels));
    m_expansionFailed = other.m_expansionFailed;
    return *this;
}

GBitmapImp::~GBitmapImp()
{
    freeData();
    delete m_palette;
}

void GBitmapImp::freeData()
{
    if (m_owned == 1) delete[] m_data;
    m_data = nullptr;
    m_dataSize = 0;
    m_owned = 0;
}

void GBitmapImp::ownData()
{
    if (m_owned == 1 || m_data == nullptr || m_dataSize == 0) return;
    auto* copy = new uint8_t[m_dataSize];
    std::memcpy(copy, m_data, m_dataSize);
    m_data = copy;
    m_owned = 1;
}

void GBitmapImp::setPalette(GPaletteTable* palette)
{
    // Without this, setting the palette already held would delete it and keep the dangling
    // pointer.
    if (palette == m_palette) return;
    delete m_palette;
    m_palette = palette;
}

void GBitmapImp::computeRowBytes()
{
    const int width = m_bounds.width();
    m_rowBytes = width <= 0 ? 0 : static_cast<uint32_t>((width * m_bitsPerPixel + 7) / 8);
    // An alignment of 0 is taken as 1.
    const uint32_t alignment = m_rowAlignment == 0 ? 1 : m_rowAlignment;
    // Ten 24-bit pixels take 30 bytes; at alignment 4 the remainder is 2, and 2 bytes of padding
    // give 32. The size is that of one plane's row, which planeRow counts on.
    const uint32_t remainder = m_rowBytes % alignment;
    m_paddedRowBytes = remainder == 0 ? m_rowBytes : m_rowBytes + ((alignment - remainder) % 256);
}

void GBitmapImp::computeChannels()
{
    if (m_bitsPerPixel != 16 && m_bitsPerPixel != 32) {
        for (Channel& channel : m_channels)
            channel.shift = 0;
        return;
    }
    if (m_hasMasks != 0) {
        for (Channel& channel : m_channels) {
            // A mask of 0x7e0 gives shift 5, its lowest set bit, and width 6, the number of set
            // bits. An empty mask keeps width 0, and scaleChannel then answers 0.
            channel.shift = 0;
            channel.width = 0;
            bool found = false;
            for (uint8_t bit = 0; bit < m_bitsPerPixel; ++bit) {
                if ((channel.mask & (1u << bit)) == 0) continue;
                if (!found) channel.shift = bit;
                found = true;
                ++channel.width;
            }
        }
        return;
    }
    if (m_bitsPerPixel == 16) {
        m_channels[0] = {0x7c00, 5, 10};
        m_channels[1] = {0x3e0, 5, 5};
        m_channels[2] = {0x1f, 5, 0};
    } else {
        m_channels[0] = {0xff0000, 8, 16};
        m_channels[1] = {0xff00, 8, 8};
        m_channels[2] = {0xff, 8, 0};
    }
}

uint8_t GBitmapImp::effectiveBitsPerPixel() const
{
    // This is the depth of a row converted in colour, not of the stored one: 16- and 32-bit pixels
    // come out as 3 bytes, and three 1-bit planes are merged into 4-bit pixels.
    if (m_bitsPerPixel == 16 || m_bitsPerPixel == 32) return 24;
    if (m_bitsPerPixel == 1 && m_planes == 3) return 4;
    return static_cast<uint8_t>(m_bitsPerPixel * m_planes);
}

uint32_t GBitmapImp::expandedSize()
{
    if (m_expandedSizeKnown == 0) {
        m_expandedSize = m_compression != eCompression_None ? m_dataSize * 2 : m_dataSize;
        m_expandedSizeKnown = 1;
    }
    return m_expandedSize;
}

uint8_t GBitmapImp::scaleChannel(uint32_t value, uint8_t width)
{
    if (width == 0) return 0;
    if (width == 8) return static_cast<uint8_t>(value);
    // Narrow channels are multiplied by a whole factor: at 5 bits 255 / 31 = 8, so 31 becomes 248.
    if (width < 8) return static_cast<uint8_t>(value * (255u / ((1u << width) - 1)));
    // Wider channels are divided: at 10 bits 1023 / 255 = 4, so 512 becomes 128 and 1023 becomes
    // 255. The 64-bit shift is what lets a 32-bit channel work.
    const uint64_t top = (uint64_t {1} << std::min<uint8_t>(width, 32)) - 1;
    return static_cast<uint8_t>(value / static_cast<uint32_t>(top / 255));
}

void GBitmapImp::splitPixel(uint32_t value, uint8_t& c1, uint8_t& c2, uint8_t& c3) const
{
    uint8_t* out[3] = {&c1, &c2, &c3};
    for (int i = 0; i < 3; ++i) {
        const Channel& channel = m_channels[i];
        // A restored shift is a byte from the stream, and shifting a 32-bit value by 32 or more is
        // undefined.
        const uint32_t raw = channel.shift >= 32 ? 0 : (value & channel.mask) >> channel.shift;
        *out[i] = scaleChannel(raw, channel.width);
    }
}

bool GBitmapImp::decodeRLE4() { return decodeRunLength(4); }

bool GBitmapImp::decodeRLE8() { return decodeRunLength(8); }

// Input is read as byte pairs: a count and a pixel value (a run), or 0 and an
// escape: 0 end of line, 1 end of bitmap, 2 delta (dx, dy follow), 3 and up an
// absolute run of that many literal pixels padded to an even input offset. A
// run that reaches the end of a row carries on at the start of the next one;
// anything that would carry output past the last row of the image, a delta
// past the end of a row, or input cut inside a pair or run stops the
// expansion as failed. The rows are sized from the description's depth and
// written at the code's depth, so a description of another depth or of more
// than one plane is refused before anything is written.
bool GBitmapImp::decodeRunLength(int bits)
{
    const int width = m_bounds.width();
    const int height = m_bounds.height();
    const uint8_t* in = m_data;
    const uint32_t inSize = in == nullptr ? 0 : m_dataSize;
    // The buffer has one row more than the image, which put never writes: 5 rows of 12 bytes take
    // 72. The product is made in 64 bits so that the limit below can catch a size m_dataSize could
    // not hold.
    const uint64_t outSize = static_cast<uint64_t>(m_paddedRowBytes) * static_cast<uint64_t>(std::max(height, 0) + 1);
    uint8_t* out = nullptr;
    bool ok = m_bitsPerPixel == bits && m_planes == 1 && width > 0 && height > 0 && outSize <= UINT32_MAX;
    if (ok) {
        // The zeros matter: pixels skipped by an end of line or a delta read as 0, and put ORs
        // 4-bit values into place.
        out = new (std::nothrow) uint8_t[outSize]();
        ok = out != nullptr;
    }

    int row = 0;
    int x = 0;
    auto put = [&](uint8_t value) {
        if (row >= height) return false;
        uint8_t* line = out + static_cast<size_t>(row) * m_paddedRowBytes;
        if (bits == 8)
            line[x] = value;
        else
            line[x / 2] |= static_cast<uint8_t>((x % 2) == 0 ? value << 4 : value & 0x0f);
        if (++x >= width) {
            x = 0;
            ++row;
        }
        return true;
    };
    // A 4-bit run alternates the two halves of its byte: 5 pixels of 0x3A are 3, A, 3, A, 3.
    auto nibble = [](uint8_t byte, uint32_t index) { return (index % 2) == 0 ? byte >> 4 : byte & 0x0f; };

    uint32_t pos = 0;
    while (ok && pos < inSize && row < height) {
        if (inSize - pos < 2) {
            ok = false;
            break;
        }
        const uint8_t first = in[pos];
        const uint8_t second = in[pos + 1];
        pos += 2;
        if (first != 0) {
            for (uint32_t i = 0; i < first && ok; ++i)
                ok = put(bits == 8 ? second : static_cast<uint8_t>(nibble(second, i)));
        } else if (second == 0) {
            // A run that filled its row has already moved to the next one, so an end of line at x
            // 0 must not skip another row.
            if (x != 0) {
                x = 0;
                ++row;
            }
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            if (inSize - pos < 2) {
                ok = false;
                break;
            }
            const uint8_t dx = in[pos];
            const uint8_t dy = in[pos + 1];
            pos += 2;
            row += dy;
            // A delta may land just below the last row when dx is 0, which ends the loop; with dx
            // it needs a row to land in. Reaching width exactly wraps as put does: at width 10, x
            // 6 and dx 4 give x 0 one row further down.
            if (row > height || (dx != 0 && (row >= height || x + dx > width))) {
                ok = false;
                break;
            }
            x += dx;
            if (x == width) {
                x = 0;
                ++row;
            }
        } else {
            // Five 4-bit literals take 3 bytes, and the padding below brings that to 4. When the
            // input ends before the pad byte, pos passes inSize by one and the loop stops.
            const uint32_t need = bits == 8 ? second : (second + 1u) / 2;
            if (inSize - pos < need) {
                ok = false;
                break;
            }
            for (uint32_t i = 0; i < second && ok; ++i)
                ok = put(bits == 8 ? in[pos + i] : static_cast<uint8_t>(nibble(in[pos + i / 2], i)));
            pos += need;
            if ((pos % 2) != 0) ++pos;
        }
    }

    // The input is dropped here, after the last read of it. On failure the rows decoded so far are
    // kept and m_expansionFailed tells of it; a refused description leaves no data. Compression
    // becomes none in both cases, so later reads treat the data as plain rows.
    freeData();
    m_data = out;
    m_owned = out != nullptr ? 1 : 0;
    m_dataSize = out != nullptr ? static_cast<uint32_t>(outSize) : 0;
    m_compression = eCompression_None;
    m_expansionFailed = !ok;
    return ok;
}

const uint8_t* GBitmapImp::planeRow(int stored, int plane) const
{
    if (m_data == nullptr || stored < 0 || stored >= m_bounds.height()) return nullptr;
    // Planes alternate row by row: with 3 planes and 12-byte rows, row 2 of plane 1 starts at (2 *
    // 3 + 1) * 12 = 84.
    const uint64_t start = (static_cast<uint64_t>(stored) * m_planes + static_cast<uint64_t>(plane)) * m_paddedRowBytes;
    // m_dataSize may be less than the bounds call for, so a row is handed out only when its full
    // padded length lies inside the data.
    if (start + m_paddedRowBytes > m_dataSize) return nullptr;
    return m_data + start;
}

uint32_t GBitmapImp::spanRows(int x0, int x1, int y, const uint8_t* rows[3]) const
{
    if (x0 == x1) return 0;
    if (x0 < 0 || x1 < x0 || x1 > m_bounds.width() || m_compression != eCompression_None) return 0;
    const uint32_t planesUsed = (m_bitsPerPixel == 1 || m_bitsPerPixel == 8) && m_planes == 3 ? 3 : 1;
    if (planesUsed == 1 && m_planes != 1) return 0;
    // Callers count rows from the top, so with bounds from 0 to 10 and bottom-up storage, y 0 is
    // stored row 9.
    const int stored = m_bottomUp != 0 ? m_bounds.bottom() - y - 1 : y;
    for (uint32_t p = 0; p < planesUsed; ++p)
        if ((rows[p] = planeRow(stored, static_cast<int>(p))) == nullptr) return 0;
    // m_bounds and m_paddedRowBytes are restored from a stream separately and may disagree, so the
    // span's last byte is checked against the row.
    if ((static_cast<uint64_t>(x1) * m_bitsPerPixel + 7) / 8 > m_paddedRowBytes) return 0;
    return planesUsed;
}

// Answers true when the stored component order is not the one asked for; formats other than
// eRowFormat_RGB count as blue first.
bool GBitmapImp::swapsFor(int32_t format) const { return (m_rgbOrder == 1) != (format == eRowFormat_RGB); }

bool GBitmapImp::graysFor(int32_t format) const
{
    return effectiveBitsPerPixel() == 24 && m_bitsPerPixel != 8 &&
        (format == eRowFormat_Gray || format == eRowFormat_GrayInverted || format == eRowFormat_Inverted);
}

const uint8_t* GBitmapImp::asStored(const uint8_t* row, uint32_t planesUsed, int x0, int32_t format) const
{
    if (planesUsed != 1) return nullptr;
    const auto first = static_cast<uint32_t>(x0);
    switch (m_bitsPerPixel) {
    case 1:
        // Stored bytes can serve when the span begins on a byte boundary: pixel 16 of 1-bit data
        // is byte 2, while pixel 3 needs shifting.
        return first % 8 == 0 ? row + first / 8 : nullptr;
    case 4:
        return first % 2 == 0 ? row + first / 2 : nullptr;
    case 8:
        return row + first;
    case 24:
        return swapsFor(format) || graysFor(format) ? nullptr : row + 3 * size_t {first};
    default:
        return nullptr;
    }
}

const uint8_t* GBitmapImp::storedScanLine(int x0, int x1, int y, int32_t format, uint32_t& length) const
{
    const uint8_t* rows[3] = {};
    const uint32_t planesUsed = spanRows(x0, x1, y, rows);
    const uint8_t* const at = asStored(rows[0], planesUsed, x0, format);
    // length is written together with a non-null answer and left alone otherwise. The pointer goes
    // into m_data, so it ends with the data.
    if (at != nullptr) length = (effectiveBitsPerPixel() * static_cast<uint32_t>(x1 - x0) + 7) / 8;
    return at;
}

uint32_t GBitmapImp::convertScanLine(uint8_t* buffer, int x0, int x1, int y, int32_t format) const
{
    const uint8_t* rows[3] = {};
    const uint32_t planesUsed = spanRows(x0, x1, y, rows);
    if (planesUsed == 0) return 0;
    const uint8_t* row = rows[0];
    const uint32_t n = static_cast<uint32_t>(x1 - x0);
    const uint32_t length = (effectiveBitsPerPixel() * n + 7) / 8;
    if (const uint8_t* at = asStored(row, planesUsed, x0, format)) {
        std::memcpy(buffer, at, length);
        return length;
    }
    const bool swap = swapsFor(format);
    const bool gray = graysFor(format);
    // The byte that holds pixel x1 - 1.
    const auto lastByte = static_cast<uint32_t>((static_cast<uint64_t>(x1) * m_bitsPerPixel - 1) / 8);
    auto bitAt = [&](const uint8_t* line, uint32_t pixel) { return (line[pixel / 8] >> (7 - pixel % 8)) & 1; };

    switch (m_bitsPerPixel) {
    case 1:
        if (planesUsed == 1) {
            // Byte-aligned spans were copied above, so s is 1 to 7 here.
            const uint32_t s = static_cast<uint32_t>(x0) % 8;
            const uint32_t k = static_cast<uint32_t>(x0) / 8;
            return shiftSpan(buffer, row, k, s, length, lastByte);
        }
        // An odd pixel count leaves the low half of the last byte unused; it stays 7, a pixel with
        // all three bits set.
        std::memset(buffer, 0x77, length);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t pixel = static_cast<uint32_t>(x0) + i;
            const int b0 = bitAt(rows[0], pixel);
            const int b1 = bitAt(rows[1], pixel);
            const int b2 = bitAt(rows[2], pixel);
            const int value = swap ? b2 * 4 + b1 * 2 + b0 : b0 * 4 + b1 * 2 + b2;
            uint8_t& out = buffer[i / 2];
            out = (i % 2) == 0 ? static_cast<uint8_t>((out & 0x0f) | (value << 4))
                               : static_cast<uint8_t>((out & 0xf0) | value);
        }
        return length;
    case 4: {
        const uint32_t s = (x0 % 2) != 0 ? 4 : 0;
        const uint32_t k = static_cast<uint32_t>(x0) / 2;
        return shiftSpan(buffer, row, k, s, length, lastByte);
    }
    case 8:
        // One plane of 8 bits was copied by way of asStored, so three planes are present here and
        // are interleaved into 3-byte pixels.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t pixel = static_cast<uint32_t>(x0) + i;
            for (uint32_t c = 0; c < 3; ++c)
                buffer[3 * i + c] = rows[swap ? 2 - c : c][pixel];
        }
        return 3 * n;
    case 24: {
        // One loop for each case, so that the choices are made once a row.
        const uint8_t* pixel = row + 3 * static_cast<uint32_t>(x0);
        if (gray) {
            const uint32_t redAt = m_rgbOrder == 1 ? 0 : 2;
            for (uint32_t i = 0; i < n; ++i, pixel += 3)
                buffer[i] = grayOf(pixel[redAt], pixel[1], pixel[2 - redAt]);
            return n;
        }
        // What reaches this loop is a swap, as unswapped rows were copied above, so each pixel's
        // bytes are reversed.
        for (uint32_t i = 0; i < n; ++i, pixel += 3) {
            buffer[3 * i] = pixel[2];
            buffer[3 * i + 1] = pixel[1];
            buffer[3 * i + 2] = pixel[0];
        }
        return length;
    }
    case 16:
    case 32:
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t bytes = m_bitsPerPixel / 8;
            const uint8_t* pixel = row + bytes * (static_cast<uint32_t>(x0) + i);
            // The first byte is the lowest: 0x1F, 0x7C make 0x7C1F, which the default 16-bit
            // channels split into 31, 0, 31, scaled to 248, 0, 248.
            uint32_t value = 0;
            for (uint32_t b = 0; b < bytes; ++b)
                value |= static_cast<uint32_t>(pixel[b]) << (8 * b);
            uint8_t c[3];
            splitPixel(value, c[0], c[1], c[2]);
            if (gray) {
                const bool redFirst = m_bitsPerPixel == 32 || m_rgbOrder == 1;
                buffer[i] = grayOf(redFirst ? c[0] : c[2], c[1], redFirst ? c[2] : c[0]);
            } else {
                for (uint32_t k = 0; k < 3; ++k)
                    buffer[3 * i + k] = c[swap ? k : 2 - k];
            }
        }
        return gray ? n : length;
    default:
        return 0;
    }
}

bool GBitmapImp::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = static_cast<const GBitmapImp*>(other);
    const bool fieldsEqual = m_dataSize == that->m_dataSize && m_expandedSize == that->m_expandedSize &&
        m_bounds == that->m_bounds && m_bitsPerPixel == that->m_bitsPerPixel && m_planes == that->m_planes &&
        m_rgbOrder == that->m_rgbOrder && m_compression == that->m_compression && m_bottomUp == that->m_bottomUp &&
        m_rowAlignment == that->m_rowAlignment && m_rowsPerSegment == that->m_rowsPerSegment &&
        m_extraValue == that->m_extraValue && m_segmentIncrement == that->m_segmentIncrement &&
        m_expandedSizeKnown == that->m_expandedSizeKnown && m_paddedRowBytes == that->m_paddedRowBytes &&
        m_rowBytes == that->m_rowBytes && m_hasMasks == that->m_hasMasks;
    if (!fieldsEqual) return false;
    for (int i = 0; i < 3; ++i) {
        const Channel& a = m_channels[i];
        const Channel& b = that->m_channels[i];
        if (a.mask != b.mask || a.width != b.width || a.shift != b.shift) return false;
    }
    if (m_palette != nullptr && that->m_palette != nullptr && !m_palette->isEquivalent(that->m_palette)) return false;
    // fieldsEqual has settled that both sizes match, so the compare below stays within both
    // arrays.
    if (m_dataSize == 0 || m_data == that->m_data) return true;
    if (m_data == nullptr || that->m_data == nullptr) return false;
    return std::memcmp(m_data, that->m_data, m_dataSize) == 0;
}

template <class Sink>
void GBitmapImp::saveFields(Sink& sink) const
{
    // restoreFields reads the fields in exactly this order, so a change here needs the same change
    // there. m_expansionFailed and the handle count are not stored.
    sink << version() << m_owned << m_dataSize << m_bounds.left() << m_bounds.top() << m_bounds.right()
         << m_bounds.bottom();
    putByte(sink, m_bitsPerPixel);
    putByte(sink, m_planes);
    sink << m_rgbOrder << m_compression << m_bottomUp;
    putByte(sink, m_rowAlignment);
    sink << m_rowsPerSegment << m_extraValue << m_segmentIncrement << m_expandedSize << m_expandedSizeKnown
         << m_paddedRowBytes << m_rowBytes << m_hasMasks;
    for (const Channel& channel : m_channels) {
        sink << channel.mask;
        putByte(sink, channel.shift);
        putByte(sink, channel.width);
    }
    sink << static_cast<const RWCollectable*>(m_palette);
    if (m_dataSize == 0) return;
    if (m_data != nullptr) {
        putBlock(sink, m_data, m_dataSize);
    } else {
        // Keeps the stored length true to the size field.
        for (uint32_t i = 0; i < m_dataSize; ++i)
            putByte(sink, 0);
    }
}

template <class Source>
void GBitmapImp::restoreFields(Source& source)
{
    // The handle that restores this body counts itself in.
    m_handleCount = 0;
    if (!readVersion(source)) return;
    freeData();
    // The size is held in a local until the bytes have arrived; a restore that stops early leaves
    // m_dataSize 0 and planeRow refuses the rows. The stored owned flag is read to keep the place
    // in the stream and then dropped, since the data allocated below belongs to this body.
    int32_t owned = 0;
    uint32_t dataSize = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    source >> owned >> dataSize >> left >> top >> right >> bottom;
    m_bounds = GRect(left, top, right, bottom);
    m_bitsPerPixel = getByte(source);
    m_planes = getByte(source);
    source >> m_rgbOrder >> m_compression >> m_bottomUp;
    m_rowAlignment = getByte(source);
    source >> m_rowsPerSegment >> m_extraValue >> m_segmentIncrement >> m_expandedSize >> m_expandedSizeKnown >>
        m_paddedRowBytes >> m_rowBytes >> m_hasMasks;
    for (Channel& channel : m_channels) {
        source >> channel.mask;
        channel.shift = getByte(source);
        channel.width = getByte(source);
    }
    if (!source.good()) return;
    setPalette(nullptr);
    RWCollectable* palette = tryRecursiveRestore(source, isPalette, eRestoreUse_Owned);
    m_palette = static_cast<GPaletteTable*>(static_cast<MPersistentObject*>(palette));
    // dataSize comes from the stream, so checkCount sees it before an array of that size is made.
    if (!source.good() || dataSize == 0 || !source.checkCount(dataSize)) return;
    auto* data = new uint8_t[dataSize];
    getBlock(source, data, dataSize);
    if (!source.good()) {
        // A block cut short is thrown away whole, so m_data is not left half filled.
        delete[] data;
        return;
    }
    m_data = data;
    m_dataSize = dataSize;
    m_owned = 1;
}

template class MPersistentClass<GBitmapImp, MPersistentObject, ClassID::GBitmapImp>;
