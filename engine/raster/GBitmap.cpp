/*
 * Counts handles on a shared GBitmapImp and answers questions about it by passing them on, with 0,
 * null or a default rectangle when there is no body. take and release keep the count: copying,
 * assigning and restoring add a handle, and the handle that releases last deletes the body. Since
 * copies share one body, setPalette and ownData are felt by every handle on it. reduceDepth builds
 * new bodies and leaves the one it reads as it was.
 */
#include "engine/raster/GBitmap.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GPaletteTable.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

KV_REGISTER_CLASS(GBitmap);

bool isBitmapBody(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GBitmapImp);
}

constexpr uint32_t kMaxReducedColors = 256;

// A new body of owned data, alignment 1 and bounds (0, 0, width, height).
GBitmapImp* newIndexedBody(
    std::unique_ptr<uint8_t[]> data, uint32_t size, int width, int height, uint8_t bitsPerPixel, GPaletteTable* palette)
{
    GBitmapDescription description;
    description.owned = 1;
    // The body frees the array with delete[] because owned is 1, so the unique_ptr has to give it
    // up here.
    description.data = data.release();
    description.dataSize = size;
    // Rows lie end to end without padding, so size has to be the bytes of one row times height.
    description.rowAlignment = 1;
    description.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    description.bitsPerPixel = bitsPerPixel;
    description.planes = 1;
    description.rgbOrder = 1;
    description.palette = palette;
    return new GBitmapImp(description);
}

}  // namespace

GBitmap::GBitmap(const GBitmapDescription& description) : m_body(new GBitmapImp(description)) { }

GBitmap::GBitmap(const GBitmap& other) : MPersistentClass(other) { take(other.m_body); }

GBitmap& GBitmap::operator=(const GBitmap& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    take(other.m_body);
    return *this;
}

GBitmap::~GBitmap() { release(); }

void GBitmap::take(GBitmapImp* body)
{
    if (body == m_body) return;
    // The new body is counted before the old one is released, so no body is deleted while it is
    // still wanted.
    if (body != nullptr) body->addHandle();
    release();
    m_body = body;
}

void GBitmap::release()
{
    if (m_body != nullptr && m_body->releaseHandle()) delete m_body;
    m_body = nullptr;
}

bool GBitmap::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = dynamic_cast<const GBitmap*>(other);
    if (that == nullptr) return false;
    // Two handles on one body match without a comparison, and so do two without a body; one with
    // and one without do not.
    if (m_body == that->m_body) return true;
    return m_body != nullptr && that->m_body != nullptr && m_body->isEquivalent(that->m_body);
}

void GBitmap::bounds(GRect& out) const { out = m_body != nullptr ? m_body->bounds() : GRect(); }
uint32_t GBitmap::dataSize() const { return m_body != nullptr ? m_body->dataSize() : 0; }
uint8_t* GBitmap::data() const { return m_body != nullptr ? m_body->data() : nullptr; }
uint8_t GBitmap::rowAlignment() const { return m_body != nullptr ? m_body->rowAlignment() : 0; }
int32_t GBitmap::compression() const { return m_body != nullptr ? m_body->compression() : 0; }
GPaletteTable* GBitmap::palette() const { return m_body != nullptr ? m_body->palette() : nullptr; }
int32_t GBitmap::hasColorMasks() const { return m_body != nullptr ? m_body->hasColorMasks() : 0; }
uint32_t GBitmap::redMask() const { return m_body != nullptr ? m_body->channel(0).mask : 0; }
uint32_t GBitmap::greenMask() const { return m_body != nullptr ? m_body->channel(1).mask : 0; }
uint32_t GBitmap::blueMask() const { return m_body != nullptr ? m_body->channel(2).mask : 0; }
int32_t GBitmap::isBottomUp() const { return m_body != nullptr ? m_body->isBottomUp() : 0; }
int16_t GBitmap::rowsPerSegment() const { return m_body != nullptr ? m_body->rowsPerSegment() : 0; }
uint16_t GBitmap::segmentIncrement() const { return m_body != nullptr ? m_body->segmentIncrement() : 0; }
uint32_t GBitmap::extraValue() const { return m_body != nullptr ? m_body->extraValue() : 0; }
uint8_t GBitmap::bitsPerPixel() const { return m_body != nullptr ? m_body->effectiveBitsPerPixel() : 0; }
uint32_t GBitmap::expandedSize() const { return m_body != nullptr ? m_body->expandedSize() : 0; }

uint32_t GBitmap::bytesForSpan(int x0, int x1) const
{
    // Nine 1-bit pixels, x0 3 to x1 12, give (9 + 7) / 8 = 2 bytes. For pixels stored in 24 bits
    // this is 3 bytes a pixel, more than getScanLine writes for a gray format.
    return static_cast<uint32_t>((bitsPerPixel() * (x1 - x0) + 7) / 8);
}

uint32_t GBitmap::getScanLine(uint8_t* buffer, int x0, int x1, int row, int32_t format) const
{
    return m_body != nullptr ? m_body->convertScanLine(buffer, x0, x1, row, format) : 0;
}

const uint8_t* GBitmap::storedScanLine(int x0, int x1, int row, int32_t format, uint32_t& length) const
{
    return m_body != nullptr ? m_body->storedScanLine(x0, x1, row, format, length) : nullptr;
}

void GBitmap::setPalette(GPaletteTable* palette)
{
    // The caller gives up the palette either way: without a body to take it, it is deleted here.
    if (m_body != nullptr)
        m_body->setPalette(palette);
    else
        delete palette;
}

void GBitmap::ownData()
{
    if (m_body != nullptr) m_body->ownData();
}

void GBitmap::reduceDepth(GBitmap& out) const
{
    // On each path out is assigned last, so it may be this bitmap itself.
    if (m_body == nullptr || m_body->effectiveBitsPerPixel() < 8) {
        out = *this;
        return;
    }
    const int width = m_body->bounds().width();
    const int height = m_body->bounds().height();
    if (width <= 0 || height <= 0) {
        out = *this;
        return;
    }
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    GBitmap working(*this);
    // Three bytes a pixel is the most convertScanLine writes, so the same row serves both passes.
    std::vector<uint8_t> row(3 * static_cast<size_t>(w));

    if (m_body->effectiveBitsPerPixel() == 24) {
        auto indices = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
        std::unordered_map<uint32_t, uint8_t> known;
        GColorVector colors;
        for (uint32_t y = 0; y < h; ++y) {
            // A row that cannot be converted keeps the zeros make_unique filled in, which is index
            // 0.
            if (m_body->convertScanLine(row.data(), 0, width, static_cast<int>(y), eRowFormat_BGR) == 0) continue;
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = &row[3 * x];
                const uint32_t rgb = (uint32_t {p[2]} << 16) | (uint32_t {p[1]} << 8) | p[0];
                auto found = known.find(rgb);
                uint8_t index = 0;
                if (found != known.end()) {
                    index = found->second;
                } else if (colors.entries() < kMaxReducedColors) {
                    // The count before the append is the new colour's index: the first is 0 and
                    // the 256th is 255, the last that fits a byte. Later colours are not entered
                    // in known and stay at 0.
                    index = static_cast<uint8_t>(colors.entries());
                    known.emplace(rgb, index);
                    colors.append(new GRGBColor(p[2], p[1], p[0], 255));
                }
                indices[static_cast<size_t>(y) * w + x] = index;
            }
        }
        auto* palette = new GPaletteTable(colors);
        for (uint32_t i = 0; i < colors.entries(); ++i)
            delete colors[i];
        // The direct assignment below adds no handle, as a new body already stands for one, so
        // working must first let go of the shared body.
        working.take(nullptr);
        working.m_body = newIndexedBody(std::move(indices), w * h, width, height, 8, palette);
    }

    const GPaletteTable* palette = working.palette();
    if (palette != nullptr && palette->entries() < 3) {
        const uint32_t rowBytes = (w + 7) / 8;
        auto bits = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * h);
        for (uint32_t y = 0; y < h; ++y) {
            // Here a row holds one index a pixel, so fewer than w bytes means it was not converted
            // and its bits stay 0.
            if (working.getScanLine(row.data(), 0, width, static_cast<int>(y), eRowFormat_RGB) < w) continue;
            uint8_t* line = &bits[static_cast<size_t>(y) * rowBytes];
            // With w = 10 a row is 2 bytes, and a non-zero pixel 9 sets 0x80 >> 1 = 0x40 in the
            // second.
            for (uint32_t x = 0; x < w; ++x)
                if (row[x] != 0) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        GBitmap reduced;
        // The palette still belongs to working's body, so the new body gets a copy.
        reduced.m_body = newIndexedBody(std::move(bits), rowBytes * h, width, height, 1, new GPaletteTable(*palette));
        out = reduced;
        return;
    }
    out = working;
}

template <class Sink>
void GBitmap::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_body);
}

// A body met again in the same restore is shared: each handle that reads it
// counts itself in.
template <class Source>
void GBitmap::restoreFields(Source& source)
{
    // An unreadable version leaves the present body in place; after that point a failed restore
    // leaves the handle empty.
    if (!readVersion(source)) return;
    release();
    RWCollectable* body = tryRecursiveRestore(source, isBitmapBody);
    if (body == nullptr) return;
    m_body = static_cast<GBitmapImp*>(static_cast<MPersistentObject*>(body));
    m_body->addHandle();
}

template class MPersistentClass<GBitmap, MPersistentObject, ClassID::GBitmap>;
