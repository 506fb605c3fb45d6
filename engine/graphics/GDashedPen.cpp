/*
 * Implements a pen that owns an array of 16-bit dash lengths and a starting offset. The count is 0
 * whenever the array is null; the constructor, copyDashes and restoreFields each keep this rule,
 * so saving can index by the count alone. Copy construction and assignment share copyDashes.
 */
#include "engine/graphics/GDashedPen.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>

KV_REGISTER_CLASS(GDashedPen);

GDashedPen::GDashedPen(
    int16_t* dashes, uint32_t dashCount, int16_t width, GPaint* paint, int16_t dashOffset, const int32_t& key)
    : MPersistentClass(width, paint, key),
      m_dashes(dashes),
      m_dashCount(dashes == nullptr ? 0 : dashCount),
      m_dashOffset(dashOffset)
{ }

GDashedPen::GDashedPen(const GDashedPen& other) : MPersistentClass(other), m_dashOffset(other.m_dashOffset)
{
    copyDashes(other);
}

GDashedPen& GDashedPen::operator=(const GDashedPen& other)
{
    // Needed for more than speed: copyDashes frees this pen's array before it reads the other's,
    // so copying a pen onto itself would lose the dashes.
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    m_dashOffset = other.m_dashOffset;
    copyDashes(other);
    return *this;
}

void GDashedPen::copyDashes(const GDashedPen& other)
{
    // Starts from the empty state and sets the count last, so an allocation that throws leaves a
    // null array with a count of 0.
    m_dashes.reset();
    m_dashCount = 0;
    if (other.m_dashes == nullptr || other.m_dashCount == 0) return;
    m_dashes = std::make_unique<int16_t[]>(other.m_dashCount);
    std::copy_n(other.m_dashes.get(), other.m_dashCount, m_dashes.get());
    m_dashCount = other.m_dashCount;
}

uint16_t GDashedPen::sendTo(GVisitor* visitor) { return visitor->visitDashedPen(this); }

bool GDashedPen::isEquivalent(const MPersistentObject* other) const
{
    if (!GPen::isEquivalent(other)) return false;
    const auto* that = static_cast<const GDashedPen*>(other);
    // The counts must agree before std::equal runs, since it reads m_dashCount entries from the
    // other array too.
    if (that->m_dashCount != m_dashCount || that->m_dashOffset != m_dashOffset) return false;
    if (m_dashCount == 0) return true;
    return std::equal(m_dashes.get(), m_dashes.get() + m_dashCount, that->m_dashes.get());
}

template <class Sink>
void GDashedPen::saveFields(Sink& sink) const
{
    sink << version() << m_dashOffset << m_dashCount;
    for (uint32_t i = 0; i < m_dashCount; ++i)
        sink << m_dashes[i];
}

template <class Source>
void GDashedPen::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t offset = 0;
    uint32_t count = 0;
    source >> offset >> count;
    // The count comes from the stream, so its size in bytes, two per dash, goes to checkCount
    // before anything is allocated. Widening to 64 bits first keeps the product from wrapping: in
    // 32 bits a count of 0x80000000 would double to 0.
    if (!source.good() || !source.checkCount(static_cast<uint64_t>(count) * 2)) return;
    auto dashes = count == 0 ? nullptr : std::make_unique<int16_t[]>(count);
    for (uint32_t i = 0; i < count; ++i)
        source >> dashes[i];
    // The members are set only after every dash has been read, so a stream that fails midway
    // leaves the old pattern whole.
    if (!source.good()) return;
    m_dashOffset = offset;
    m_dashCount = count;
    m_dashes = std::move(dashes);
}

template class MPersistentClass<GDashedPen, GPen, ClassID::GDashedPen>;
