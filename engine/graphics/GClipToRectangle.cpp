#include "engine/graphics/GClipToRectangle.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/ClipRectangles.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWThrow.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>

namespace {

KV_REGISTER_CLASS(GClipToRectangle);

// The list grows by this many entries at first, then by its own size, so a
// long list is not copied again at every step.
constexpr size_t kClipListGrowth = 64;

}  // namespace

GClipToRectangle::GClipToRectangle(const GRect& rectangle, int32_t clipRegion, int32_t clipRule, const int32_t& key)
    : MPersistentClass(clipRegion, clipRule, key)
{
    append(rectangle);
}

GClipToRectangle::GClipToRectangle(
    const std::vector<GRect>& rectangles, int32_t clipRegion, int32_t clipRule, const int32_t& key)
    : MPersistentClass(clipRegion, clipRule, key), m_rectangles(rectangles)
{ }

uint16_t GClipToRectangle::sendTo(GVisitor* visitor) { return visitor->visitClipToRectangle(this); }

bool GClipToRectangle::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA() || !GClip::isEquivalent(other)) return false;
    return static_cast<const GClipToRectangle*>(other)->m_rectangles == m_rectangles;
}

int32_t GClipToRectangle::boundingBox(GRect& box) const
{
    if (m_rectangles.empty()) RWThrowIndexErr(0, 0);
    GRect result = m_rectangles.front();
    for (const GRect& r : m_rectangles) {
        result.setLeft(std::min(result.left(), r.left()));
        result.setTop(std::min(result.top(), r.top()));
        result.setRight(std::max(result.right(), r.right()));
        result.setBottom(std::max(result.bottom(), r.bottom()));
    }
    box = result;
    return 1;
}

void GClipToRectangle::rectangleAt(uint32_t index, GRect& rectangle) const
{
    rectangle = index < m_rectangles.size() ? m_rectangles[index] : GRect();
}

void GClipToRectangle::append(const GRect& rectangle)
{
    if (m_rectangles.size() == m_rectangles.capacity())
        m_rectangles.reserve(m_rectangles.size() + std::max(kClipListGrowth, m_rectangles.size()));
    m_rectangles.push_back(rectangle);
}

template <class Sink>
void GClipToRectangle::saveFields(Sink& sink) const
{
    sink << version() << rectangleCount();
    for (const GRect& rectangle : m_rectangles)
        writeClipRectangle(sink, rectangle);
}

// The stored rectangles are appended to the list the clip has. The count
// comes from outside data: the list grows one read rectangle at a time, so
// a count larger than the data reserves nothing.
template <class Source>
void GClipToRectangle::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t count = 0;
    source >> count;
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        GRect rectangle;
        if (!readClipRectangle(source, rectangle)) break;
        append(rectangle);
    }
}

template class MPersistentClass<GClipToRectangle, GClip, ClassID::GClipToRectangle>;
