/*
 * Carries the position and size of a cached glyph beside its image, and stores them as four 16-bit
 * numbers behind a version word. saveFields and restoreFields must keep the same field order,
 * because values are matched by position alone.
 */
#include "engine/fonts/GBitmapGlyphCacheNode.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"

KV_REGISTER_CLASS(GBitmapGlyphCacheNode);

GBitmapGlyphCacheNode::GBitmapGlyphCacheNode(GByteBlock* image, const GGlyphCell& cell)
    : MPersistentClass(image, nullptr), m_x(cell.x), m_y(cell.y), m_width(cell.width), m_height(cell.height)
{ }

GGlyphCell GBitmapGlyphCacheNode::cell() const
{
    GGlyphCell cell;
    cell.x = m_x;
    cell.y = m_y;
    cell.width = m_width;
    cell.height = m_height;
    return cell;
}

bool GBitmapGlyphCacheNode::isEquivalent(const MPersistentObject* other) const
{
    if (!GGlyphCacheNode::isEquivalent(other)) return false;
    const auto* that = static_cast<const GBitmapGlyphCacheNode*>(other);
    return m_x == that->m_x && m_y == that->m_y && m_width == that->m_width && m_height == that->m_height;
}

template <class Sink>
void GBitmapGlyphCacheNode::saveFields(Sink& sink) const
{
    sink << version() << m_x << m_y << m_width << m_height;
}

template <class Source>
void GBitmapGlyphCacheNode::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Reading into locals leaves the cell as it was when the source fails partway, so a new
    // position is never paired with an old size.
    int16_t x = 0, y = 0, width = 0, height = 0;
    source >> x >> y >> width >> height;
    if (!source.good()) return;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

template class MPersistentClass<GBitmapGlyphCacheNode, GGlyphCacheNode, ClassID::GBitmapGlyphCacheNode>;
