/*
 * Narrows a walk over a pool's children to the media that fit. The base iterator moves the
 * position and operator++ repeats that until matches accepts the child, so key() is a fitting
 * medium only after a true answer.
 */
#include "engine/device/GMediaPoolIterator.h"

#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"

GMediaPoolIterator::GMediaPoolIterator(GMediaPool* pool, GCountedPtrVector* media, int32_t rotation,
    uint16_t xResolution, uint16_t yResolution, GPoint minimumSize, GPoint maximumSize)
    : GAttributeCompositeIterator(pool, media),
      m_xResolution(xResolution),
      m_yResolution(yResolution),
      m_rotation(rotation),
      m_minimumSize(minimumSize),
      m_maximumSize(maximumSize)
{ }

bool GMediaPoolIterator::operator++()
{
    while (GAttributeCompositeIterator::operator++()) {
        if (matches(key())) return true;
    }
    return false;
}

bool GMediaPoolIterator::matches(const MPersistentObject* object) const
{
    const auto* media = dynamic_cast<const GMedia*>(object);
    if (media == nullptr) return false;
    const GPoint& size = media->paperSize();
    // Width and height are tested separately, so a sheet lying the other way is not tried turned.
    return media->rotation() == m_rotation && media->xResolution() == m_xResolution &&
        media->yResolution() == m_yResolution && size.x() >= m_minimumSize.x() && size.x() <= m_maximumSize.x() &&
        size.y() >= m_minimumSize.y() && size.y() <= m_maximumSize.y();
}
