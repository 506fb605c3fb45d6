/*
 * Holds the geometry shared by the figures and streams it. A constructor or setPointList fills
 * m_points, and the take methods then move leading points into the start, end or corner fields, so
 * their call order decides which point lands where. boundingBox works the box out on demand and
 * caches it behind m_boxValid, which setPointList clears. The stored form packs the point list
 * into one byte block, while the box corners and single points go through the stream one
 * coordinate at a time.
 */
#include "engine/commands/GFigureGraphic.h"

#include "engine/foundation/StreamBytes.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Points in the stored form: x then y, signed 16-bit, least significant byte
// first, as one block.
constexpr uint32_t kFigureBytesPerPoint = 4;

void figurePointToBytes(const GPoint& point, uint8_t* bytes)
{
    // The unsigned cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    kv::platform::StoreLittleEndian16(bytes, static_cast<uint16_t>(point.x()));
    kv::platform::StoreLittleEndian16(bytes + 2, static_cast<uint16_t>(point.y()));
}

GPoint figurePointFromBytes(const uint8_t* bytes)
{
    // The signed cast restores negative coordinates: 0xFFFE reads back as -2, not 65534.
    return GPoint(static_cast<int16_t>(kv::platform::LoadLittleEndian16(bytes)),
        static_cast<int16_t>(kv::platform::LoadLittleEndian16(bytes + 2)));
}

template <class Sink>
void putFigurePoint(Sink& sink, const GPoint& point)
{
    sink << point.x() << point.y();
}

template <class Source>
GPoint getFigurePoint(Source& source)
{
    int16_t x = 0;
    int16_t y = 0;
    // x is read before y, as putFigurePoint writes them; the caller tests the stream before it
    // uses the point.
    source >> x >> y;
    return GPoint(x, y);
}

}  // namespace

GFigureGraphic::GFigureGraphic(const GRect& box, int32_t direction, MPersistentObject* state, const int32_t& key)
    : MPersistentClass(state, key), m_arcDirection(direction), m_boxValid(1), m_box(box)
{ }

GFigureGraphic::GFigureGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
    : MPersistentClass(state, key)
{
    m_points.takePointsOf(points);
}

// The given box is marked valid, so boundingBox answers it and does not look at the points.
GFigureGraphic::GFigureGraphic(
    const GRect& box, const GPointList& points, int32_t direction, MPersistentObject* state, const int32_t& key)
    : MPersistentClass(state, key), m_arcDirection(direction), m_boxValid(1), m_box(box)
{
    m_points.takePointsOf(points);
}

// m_boxValid is left at 0, but m_box is still copied because boundingBox falls back on it when the
// copy has no points.
GFigureGraphic::GFigureGraphic(const GFigureGraphic& other)
    : MPersistentClass(other),
      m_arcDirection(other.m_arcDirection),
      m_box(other.m_box),
      m_startPoint(other.m_startPoint),
      m_endPoint(other.m_endPoint),
      m_cornerSize(other.m_cornerSize)
{
    m_points.takePointsOf(other.m_points);
}

GFigureGraphic& GFigureGraphic::operator=(const GFigureGraphic& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    m_arcDirection = other.m_arcDirection;
    m_points.takePointsOf(other.m_points);
    m_boxValid = other.m_boxValid;
    m_box = other.m_box;
    m_startPoint = other.m_startPoint;
    m_endPoint = other.m_endPoint;
    m_cornerSize = other.m_cornerSize;
    return *this;
}

bool GFigureGraphic::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentClass::isEquivalent(other)) return false;
    const auto* figure = static_cast<const GFigureGraphic*>(other);
    // The counts must match before the points are compared, since std::equal reads as many points
    // from the other list as this one holds.
    if (figure->m_arcDirection != m_arcDirection || figure->m_startPoint != m_startPoint ||
        figure->m_endPoint != m_endPoint || figure->m_cornerSize != m_cornerSize ||
        figure->m_points.count() != m_points.count())
        return false;
    return std::equal(m_points.first(), m_points.first() + m_points.count(), figure->m_points.first());
}

void GFigureGraphic::ownData() { (void)m_points.makeOwned(); }

const GRect& GFigureGraphic::boundingBox() const
{
    if (m_boxValid == 0 && m_points.count() >= 1) {
        // Starting from the start point keeps it inside the box even though it was dropped from
        // the list. Start (10, 10) with points (4, 20) and (15, 6) gives left 4, top 6, right 15,
        // bottom 20.
        GRect box(m_startPoint, m_startPoint);
        for (uint32_t n = 0; n < m_points.count(); ++n) {
            const GPoint& p = m_points[n];
            box.setLeft(std::min(box.left(), p.x()));
            box.setRight(std::max(box.right(), p.x()));
            box.setTop(std::min(box.top(), p.y()));
            box.setBottom(std::max(box.bottom(), p.y()));
        }
        m_box = box;
    }
    // With no points the stored box stands as it is and is marked valid too.
    m_boxValid = 1;
    return m_box;
}

void GFigureGraphic::setPointList(const GPointList& points)
{
    m_points.takePointsOf(points);
    m_boxValid = 0;
}

void GFigureGraphic::takeStartPoint() { m_startPoint = takeFront(); }

void GFigureGraphic::takeStartAndEndPoints()
{
    // Each call drops the point it answers, so points A, B, C, D give start A and end B and leave
    // C, D in the list.
    m_startPoint = takeFront();
    m_endPoint = takeFront();
}

void GFigureGraphic::takeCornerSize() { m_cornerSize = takeFront(); }

void GFigureGraphic::closeOutline()
{
    const uint32_t count = m_points.count();
    // An empty list must be ruled out first, because count - 1 would wrap. A single point equals
    // itself and counts as closed.
    if (count == 0 || m_points[0] == m_points[count - 1]) return;
    GPoint* closed = new (std::nothrow) GPoint[count + 1];
    // Without memory the outline stays open and the points are unchanged.
    if (closed == nullptr) return;
    // Points A, B, C become C, A, B, C. The added point repeats one already present, so a box
    // worked out earlier still fits.
    closed[0] = m_points[count - 1];
    std::copy(m_points.first(), m_points.first() + count, closed + 1);
    m_points.adopt(closed, count + 1);
}

GPoint GFigureGraphic::takeFront()
{
    if (m_points.count() == 0) return GPoint();
    const GPoint front = m_points[0];
    m_points.dropFirst();
    return front;
}

template <class Sink>
void GFigureGraphic::saveFields(Sink& sink) const
{
    const uint32_t count = m_points.count();
    sink << version() << m_arcDirection << count;
    if (count != 0) {
        const auto bytes = std::make_unique<uint8_t[]>(count * kFigureBytesPerPoint);
        for (uint32_t n = 0; n < count; ++n)
            figurePointToBytes(m_points[n], bytes.get() + n * kFigureBytesPerPoint);
        putBlock(sink, bytes.get(), count * kFigureBytesPerPoint);
    }
    // The flag is stored as it stands, so a box not yet worked out is worked out after a restore.
    sink << m_boxValid;
    putFigurePoint(sink, m_box.topLeft());
    putFigurePoint(sink, m_box.bottomRight());
    putFigurePoint(sink, m_startPoint);
    putFigurePoint(sink, m_endPoint);
    putFigurePoint(sink, m_cornerSize);
}

template <class Source>
void GFigureGraphic::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t direction = 0;
    uint32_t count = 0;
    source >> direction >> count;
    // The size is checked in 64 bits because 0x40000000 points need 0x100000000 bytes, which would
    // wrap to 0 in 32 bits.
    if (!source.good() || !source.checkCount(uint64_t(count) * kFigureBytesPerPoint)) return;
    std::unique_ptr<GPoint[]> points;
    if (count != 0) {
        const auto bytes = std::make_unique<uint8_t[]>(count * kFigureBytesPerPoint);
        getBlock(source, bytes.get(), count * kFigureBytesPerPoint);
        if (!source.good()) return;
        points = std::make_unique<GPoint[]>(count);
        for (uint32_t n = 0; n < count; ++n)
            points[n] = figurePointFromBytes(bytes.get() + n * kFigureBytesPerPoint);
    }
    int32_t boxValid = 0;
    source >> boxValid;
    const GPoint topLeft = getFigurePoint(source);
    const GPoint bottomRight = getFigurePoint(source);
    const GPoint start = getFigurePoint(source);
    const GPoint end = getFigurePoint(source);
    const GPoint corner = getFigurePoint(source);
    // Everything is read into locals up to here, so a failed stream leaves this class's fields
    // unchanged.
    if (!source.good()) return;
    m_arcDirection = direction;
    // The list takes ownership of the array, which is null when the count is 0.
    m_points.adopt(points.release(), count);
    m_boxValid = boxValid;
    m_box = GRect(topLeft, bottomRight);
    m_startPoint = start;
    m_endPoint = end;
    m_cornerSize = corner;
}

template class MPersistentClass<GFigureGraphic, GGraphic, ClassID::GFigureGraphic>;
