/*
 * Holds the geometry, resolution and names of a paper medium and derives the printable area from
 * them. Paper size, printable size and printable origin are stored; the bottom right corner and
 * the far margins are computed on each call, so they follow any change. The coordinates are
 * 16-bit, so sums are formed in 32 bits and narrowed at the end. When sent to a visitor, the
 * object passes itself to visitMedia and returns the visitor's answer. A free function that
 * normalises angles stands apart from the class.
 */
#include "engine/device/GMedia.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GMedia);

// The sum is narrowed back to 16 bits without a range check, so a result above 32767 wraps: 32767
// + 1 becomes -32768.
int16_t sum16(int32_t a, int32_t b) { return static_cast<int16_t>(a + b); }

}  // namespace

// A default-constructed medium already carries the media attribute key, while the other
// constructor takes its key from the caller.
GMedia::GMedia() : MPersistentClass(eAttr_Media) { }

GMedia::GMedia(const char* name, GPoint paperSize, GPoint printableSize, GPoint printableOrigin, int32_t rotation,
    int16_t mediaCode, uint16_t xResolution, uint16_t yResolution, const int32_t& key, uint16_t tag,
    const char* secondName, const char* thirdName)
    : MPersistentClass(key),
      m_name(TextOf(name)),
      m_paperSize(paperSize),
      m_printableSize(printableSize),
      m_printableOrigin(printableOrigin),
      m_rotation(rotation),
      m_xResolution(xResolution),
      m_yResolution(yResolution),
      m_tag(tag),
      m_secondName(TextOf(secondName)),
      m_thirdName(TextOf(thirdName)),
      m_mediaCode(mediaCode)
{ }

bool GMedia::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // Null, class and key are settled first; the static cast below depends on the class match.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* media = static_cast<const GMedia*>(other);
    return media->m_name == m_name && media->m_paperSize == m_paperSize && media->m_printableSize == m_printableSize &&
        media->m_printableOrigin == m_printableOrigin && media->m_rotation == m_rotation &&
        media->m_xResolution == m_xResolution && media->m_yResolution == m_yResolution && media->m_tag == m_tag &&
        media->m_secondName == m_secondName && media->m_thirdName == m_thirdName && media->m_mediaCode == m_mediaCode;
}

// The visitor is used without a test, so it must not be null.
uint16_t GMedia::sendTo(GVisitor* visitor) { return visitor->visitMedia(this); }

void GMedia::printableRect(GRect& rect) const
{
    // The rectangle is given by its corners, not by origin and size. An origin of (100, 100) with
    // a printable size of (4900, 6400) gives the corners (100, 100) and (5000, 6500).
    const GPoint bottomRight = printableBottomRight();
    rect = GRect(m_printableOrigin.x(), m_printableOrigin.y(), bottomRight.x(), bottomRight.y());
}

GPoint GMedia::printableBottomRight() const
{
    return {sum16(m_printableOrigin.x(), m_printableSize.x()), sum16(m_printableOrigin.y(), m_printableSize.y())};
}

GPoint GMedia::bottomRightMargins() const
{
    // What remains of the paper beyond the printable area: a width of 5100, less 4900 printable
    // and 100 of origin, leaves 100. The result is negative if the printable area reaches past the
    // paper.
    return {sum16(m_paperSize.x(), -m_printableSize.x() - m_printableOrigin.x()),
        sum16(m_paperSize.y(), -m_printableSize.y() - m_printableOrigin.y())};
}

void GMedia::setName(const char* name) { m_name = TextOf(name); }

void GMedia::setThirdName(const char* name) { m_thirdName = TextOf(name); }

template <class Sink>
void GMedia::saveFields(Sink& sink) const
{
    sink << version();
    m_name.saveOn(sink);
    // The points are written as six separate numbers in the order paper size, printable size,
    // origin; restoreFields picks them out of an array by that position.
    sink << m_paperSize.x() << m_paperSize.y() << m_printableSize.x() << m_printableSize.y() << m_printableOrigin.x()
         << m_printableOrigin.y() << m_rotation << m_xResolution << m_yResolution << m_tag;
    m_secondName.saveOn(sink);
    m_thirdName.saveOn(sink);
    sink << m_mediaCode;
}

template <class Source>
void GMedia::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    RWCString name, secondName, thirdName;
    // Two numbers for each point, x before y.
    int16_t sizes[6] = {};
    int32_t rotation = 0;
    uint16_t xResolution = 0, yResolution = 0, tag = 0;
    int16_t mediaCode = 0;
    name.restoreFrom(source);
    for (int16_t& value : sizes)
        source >> value;
    source >> rotation >> xResolution >> yResolution >> tag;
    secondName.restoreFrom(source);
    thirdName.restoreFrom(source);
    source >> mediaCode;
    // Nothing is assigned until the last value, the media code, has been read, so a truncated
    // source cannot leave a mixture of old and new fields.
    if (!source.good()) return;
    m_name = name;
    m_paperSize = {sizes[0], sizes[1]};
    m_printableSize = {sizes[2], sizes[3]};
    m_printableOrigin = {sizes[4], sizes[5]};
    m_rotation = rotation;
    m_xResolution = xResolution;
    m_yResolution = yResolution;
    m_tag = tag;
    m_secondName = secondName;
    m_thirdName = thirdName;
    m_mediaCode = mediaCode;
}

// Brings an angle into the range 0 to 359. The remainder takes the sign of the dividend in C++, so
// -90 stays -90 and needs 360 added to become 270; 450 gives 90 directly, and -360 gives 0.
int32_t NormalizeAngle(int32_t degrees)
{
    const int32_t angle = degrees % 360;
    return angle < 0 ? angle + 360 : angle;
}

template class MPersistentClass<GMedia, GAttribute, ClassID::GMedia>;
