#include "engine/commands/GRasterGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GClip.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GRasterGraphic);

// The unsigned 16-bit extent from `from` to `to`.
uint32_t rasterExtent(int16_t from, int16_t to) { return static_cast<uint16_t>(to - from); }

// `value` scaled by num / den in 32-bit unsigned arithmetic, rounded down or
// up, and kept as a 16-bit value. den is never 0 and no product passes 32 bits.
int16_t rasterScaleDown(uint32_t value, uint32_t num, uint32_t den)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value * num / den));
}
int16_t rasterScaleUp(uint32_t value, uint32_t num, uint32_t den)
{
    return static_cast<int16_t>(static_cast<uint16_t>((value * num + den - 1) / den));
}

// The source part under `box` (which lies inside dst and differs from it),
// rounded outwards, and the destination mapped back from that part. Answers 1
// when the mapped destination is `box` exactly.
int32_t rasterMapBack(const GRect& src, const GRect& dst, const GRect& box, GRect& source, GRect& destination)
{
    const uint32_t sw = rasterExtent(src.left(), src.right());
    const uint32_t sh = rasterExtent(src.top(), src.bottom());
    const uint32_t dw = rasterExtent(dst.left(), dst.right());
    const uint32_t dh = rasterExtent(dst.top(), dst.bottom());

    const GRect part(rasterScaleDown(rasterExtent(dst.left(), box.left()), sw, dw),
        rasterScaleDown(rasterExtent(dst.top(), box.top()), sh, dh),
        rasterScaleUp(rasterExtent(dst.left(), box.right()), sw, dw),
        rasterScaleUp(rasterExtent(dst.top(), box.bottom()), sh, dh));
    const GRect r = IntersectRects(part, GRect(0, 0, static_cast<int16_t>(sw), static_cast<int16_t>(sh)));

    destination = GRect(static_cast<int16_t>(dst.left() + rasterScaleDown(static_cast<uint16_t>(r.left()), dw, sw)),
        static_cast<int16_t>(dst.top() + rasterScaleDown(static_cast<uint16_t>(r.top()), dh, sh)),
        static_cast<int16_t>(dst.left() + rasterScaleDown(static_cast<uint16_t>(r.right()), dw, sw)),
        static_cast<int16_t>(dst.top() + rasterScaleDown(static_cast<uint16_t>(r.bottom()), dh, sh)));
    source = r;
    source.offset(src.topLeft());
    return destination == box ? 1 : 0;
}

}  // namespace

GRasterGraphic::GRasterGraphic(const GBitmap& bitmap, MPersistentObject* state, const GRect& sourceRect,
    const GRect& destinationRect, const GBitmap& secondBitmap)
    : GRasterGraphic(bitmap, sourceRect, destinationRect, secondBitmap, state, 0)
{ }

GRasterGraphic::GRasterGraphic(const GBitmap& bitmap, const GRect& sourceRect, const GRect& destinationRect,
    const GBitmap& secondBitmap, MPersistentObject* state, const int32_t& key)
    : MPersistentClass(state, key),
      m_bitmap(bitmap),
      m_sourceRect(sourceRect),
      m_destinationRect(destinationRect),
      m_secondBitmap(secondBitmap)
{ }

bool GRasterGraphic::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentClass::isEquivalent(other)) return false;
    const auto* raster = static_cast<const GRasterGraphic*>(other);
    return m_bitmap.isEquivalent(&raster->m_bitmap) && m_sourceRect == raster->m_sourceRect &&
        m_destinationRect == raster->m_destinationRect && m_secondBitmap.isEquivalent(&raster->m_secondBitmap);
}

void GRasterGraphic::ownData() { m_bitmap.ownData(); }

uint16_t GRasterGraphic::accept(GVisitor* visitor) { return visitor->visitRasterGraphic(this); }

int32_t GRasterGraphic::clipRects(const GClip* clip, GRect& source, GRect& destination) const
{
    source = GRect();
    destination = GRect();
    if (m_sourceRect.isEmpty() || m_destinationRect.isEmpty()) return 1;
    GRect box = m_destinationRect;
    if (clip != nullptr) {
        GRect clipBox;
        if (clip->boundingBox(clipBox) != 0) box = IntersectRects(clipBox, m_destinationRect);
    }
    // Not clipped, or clipped to its outside: the block goes on whole.
    if (clip == nullptr || box == m_destinationRect || clip->clipRegion() != 0) {
        source = m_sourceRect;
        destination = m_destinationRect;
        return 1;
    }
    if (box.isEmpty()) return 1;
    return rasterMapBack(m_sourceRect, m_destinationRect, box, source, destination);
}

template <class Sink>
void GRasterGraphic::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable&>(m_bitmap);
    sink << m_sourceRect.left() << m_sourceRect.top() << m_sourceRect.right() << m_sourceRect.bottom();
    sink << m_destinationRect.left() << m_destinationRect.top() << m_destinationRect.right()
         << m_destinationRect.bottom();
    sink << static_cast<const RWCollectable&>(m_secondBitmap);
}

// Another version keeps the fields as they are; so does a failed read.
template <class Source>
void GRasterGraphic::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    GBitmap bitmap;
    if (!recursiveRestoreInto(bitmap, source)) return;
    int16_t v[8] = {};
    for (int16_t& each : v)
        source >> each;
    if (!source.good()) return;
    GBitmap secondBitmap;
    if (!recursiveRestoreInto(secondBitmap, source)) return;
    m_bitmap = bitmap;
    m_sourceRect = GRect(v[0], v[1], v[2], v[3]);
    m_destinationRect = GRect(v[4], v[5], v[6], v[7]);
    m_secondBitmap = secondBitmap;
}

template class MPersistentClass<GRasterGraphic, GGraphic, ClassID::GRasterGraphic>;
