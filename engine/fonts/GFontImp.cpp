/*
 * Builds the shared body of a realised font, answers metric queries for it and carries it through
 * a spool file. A body made from a request draws a database key and a platform metrics service; a
 * restored one takes both from the stream, while a copy keeps the key but gets no service and so
 * cannot look up values. Character queries ask the service first and fall back to the default
 * character's value. saveFields and restoreFields must handle the same fields in the same order.
 */
#include "engine/fonts/GFontImp.h"

#include "engine/fonts/GDownloadedFontRef.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/fonts/GFontMetrics.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <bit>

namespace {

// Acceptance test for the nested restore in restoreFields: its casts down to GFontMetrics hold
// only for objects of that class or one derived from it.
bool isMetrics(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GFontMetrics);
}

// Angles are stored as whole degrees, truncated toward zero.
int32_t wholeDegrees(const GAngle& angle) { return static_cast<int32_t>(angle.degrees()); }

}  // namespace

GFontImp::GFontImp() = default;

GFontImp::GFontImp(const GFontRequest& request)
    : m_info(request.info),
      m_rendition(request.rendition),
      m_fontId(request.fontId),
      m_databaseKey(GFontDatabase::nextKey())
{
    // Without a platform factory the body is still made, but it has no metrics service and its
    // underline and strike-out queries answer 0.
    if (GOSFactory* factory = GOSFactory::instance()) m_metrics.reset(factory->createFontService2());
}

GFontImp::GFontImp(const GFontImp& other)
    : MPersistentClass(other),
      m_info(other.m_info),
      m_rendition(other.m_rendition),
      m_fontId(other.m_fontId),
      m_version(other.m_version),
      m_databaseKey(other.m_databaseKey)
{ }

// The download record is a raw owning pointer, so it is deleted by hand; the metrics service goes
// with its unique_ptr, which needs the complete GFontMetrics type included here.
GFontImp::~GFontImp() { delete m_downloadedFont; }

GDownloadedFontRef* GFontImp::takeDownloadedFont()
{
    GDownloadedFontRef* taken = m_downloadedFont;
    // Clearing the pointer keeps the destructor from deleting a record the caller now owns.
    m_downloadedFont = nullptr;
    return taken;
}

void GFontImp::markForSave(uint32_t) { m_saveMark = 1; }

void GFontImp::adoptGlyphStore(GFontImp&) { }

void GFontImp::bumpVersion()
{
    // Stopping at the final version also prevents a wrap to 0, which would make the newest body
    // look older than any minimum asked of the database.
    if (m_version != kFinalVersion) ++m_version;
}

// Looks up the default character on first need and keeps the result in the caller's `known` and
// `cached`, so a text with many lacking codes costs one such lookup. A failure is not cached, but
// the callers give up on it at once.
int32_t GFontImp::defaultValue(int16_t& value, bool& known, int16_t& cached)
{
    if (!known) {
        if (m_metrics == nullptr || m_metrics->value(m_fontId, m_info.defaultCharacter, cached) == 0) return 0;
        known = true;
    }
    value = cached;
    return 1;
}

int32_t GFontImp::metricValues(const GTextString& text, std::vector<int16_t>& values)
{
    // The vector only grows: a longer one keeps its size and its old values past the text's end.
    if (values.size() < text.length()) values.resize(text.length());
    bool known = false;
    int16_t fallback = 0;
    for (uint16_t i = 0; i < text.length(); ++i) {
        int16_t value = 0;
        if (m_metrics == nullptr || m_metrics->value(m_fontId, text.charAt(i), value) == 0)
            if (defaultValue(value, known, fallback) == 0) return 0;
        values[i] = value;
    }
    return 1;
}

// Codes outside the font's range get the default value without asking the service for them. For a
// font covering 32 to 126 and a request for 30 to 130, the vector holds at least 101 values,
// indexes 0, 1 and 97 to 100 get the default, and 32 to 126 are fetched into indexes 2 to 96.
int32_t GFontImp::metricValueRange(uint16_t first, uint16_t last, std::vector<int16_t>& values)
{
    if (last < first) return 0;
    const size_t count = static_cast<size_t>(last - first) + 1;
    if (values.size() < count) values.resize(count);
    bool known = false;
    int16_t fallback = 0;
    uint16_t from = first;
    uint16_t to = last;
    if (first < m_info.firstCharacter || last > m_info.lastCharacter) {
        int16_t value = 0;
        if (defaultValue(value, known, fallback) == 0) return 0;
        // A request wholly below the font's range is all default values; clamping it would leave
        // `from` above `to`.
        if (last < m_info.firstCharacter) {
            std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), value);
            return 1;
        }
        // The counter is wider than the codes, so a range ending at 65535 does not wrap and loop
        // forever.
        for (uint32_t code = first; code <= last; ++code)
            if (code < m_info.firstCharacter || code > m_info.lastCharacter) values[code - first] = value;
        // A request wholly above the range has just been filled by the loop.
        if (first > m_info.lastCharacter) return 1;
        from = std::max(first, m_info.firstCharacter);
        to = std::min(last, m_info.lastCharacter);
    }
    if (m_metrics != nullptr && m_metrics->valueRange(m_fontId, from, to, values.data() + (from - first)) != 0)
        return 1;
    // When the bulk call fails, each code is asked for singly, overwriting whatever that call may
    // have left in the vector.
    for (uint32_t code = from; code <= to; ++code) {
        int16_t value = 0;
        if (m_metrics == nullptr || m_metrics->value(m_fontId, static_cast<uint16_t>(code), value) == 0)
            if (defaultValue(value, known, fallback) == 0) return 0;
        values[code - first] = value;
    }
    return 1;
}

int32_t GFontImp::underlinePosition(int32_t& position, int32_t& thickness)
{
    if (m_metrics == nullptr) return 0;
    // The service takes a cell height, which is the em size plus the internal leading: 100 and 20
    // give 120.
    return m_metrics->underlinePosition(m_fontId, m_info.emSize + m_info.internalLeading, position, thickness);
}

int32_t GFontImp::strikeOutPosition(int32_t& position, int32_t& thickness)
{
    if (m_metrics == nullptr) return 0;
    return m_metrics->strikeOutPosition(m_fontId, m_info.emSize + m_info.internalLeading, position, thickness);
}

// Compares the records and then the metrics services. Font id, database key, version, save mark
// and rendition flags take no part, so bodies with different keys can be equivalent.
bool GFontImp::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (!isSameObject(this, other)) return false;
    const auto* that = dynamic_cast<const GFontImp*>(other);
    if (that == nullptr) return false;
    const GFontInfo& a = m_info;
    const GFontInfo& b = that->m_info;
    const bool infoEqual = a.yResolution == b.yResolution && a.xResolution == b.xResolution && a.ascent == b.ascent &&
        a.internalLeading == b.internalLeading && a.externalLeading == b.externalLeading && a.isItalic == b.isItalic &&
        a.isUnderline == b.isUnderline && a.isStrikeOut == b.isStrikeOut && a.weight == b.weight &&
        a.characterSet == b.characterSet && a.xScale == b.xScale && a.yScale == b.yScale && a.emSize == b.emSize &&
        a.isFixedPitch == b.isFixedPitch && a.family == b.family && a.averageCharWidth == b.averageCharWidth &&
        a.maxCharWidth == b.maxCharWidth && a.firstCharacter == b.firstCharacter &&
        a.lastCharacter == b.lastCharacter && a.defaultCharacter == b.defaultCharacter &&
        a.breakCharacter == b.breakCharacter && a.faceName == b.faceName && a.isVertical == b.isVertical &&
        a.unitsPerEm == b.unitsPerEm;
    if (!infoEqual) return false;
    const GFontRendition& r = m_rendition;
    const GFontRendition& s = that->m_rendition;
    if (r.escapement.degrees() != s.escapement.degrees() || r.orientation.degrees() != s.orientation.degrees() ||
        r.requestedWeight != s.requestedWeight || r.requestedItalic != s.requestedItalic ||
        r.requestedUnderline != s.requestedUnderline || r.requestedStrikeOut != s.requestedStrikeOut ||
        r.auxiliaryWord != s.auxiliaryWord || r.auxiliaryValue != s.auxiliaryValue)
        return false;
    // Equal pointers include the case where neither body has a service; a service on one side only
    // makes them differ.
    if (m_metrics.get() == that->m_metrics.get()) return true;
    if (!m_metrics || !that->m_metrics) return false;
    return m_metrics->isEquivalent(that->m_metrics.get());
}

template <class Sink>
void GFontImp::saveFields(Sink& sink) const
{
    const GFontInfo& i = m_info;
    const GFontRendition& r = m_rendition;
    // The scales travel as their bit patterns, so they come back exactly. The font id is not
    // written: a body restored into a new object has id 0 until setFontId is called.
    sink << kStoredVersion << i.yResolution << i.xResolution << i.ascent << i.internalLeading << i.externalLeading
         << i.isItalic << i.isUnderline << i.isStrikeOut << i.weight << i.characterSet
         << std::bit_cast<uint32_t>(i.xScale) << std::bit_cast<uint32_t>(i.yScale) << i.emSize << i.isFixedPitch
         << i.family << i.averageCharWidth << i.maxCharWidth << i.firstCharacter << i.lastCharacter
         << i.defaultCharacter << i.breakCharacter;
    i.faceName.saveOn(sink);
    // The fraction of an angle is lost here: an escapement of 22.5 is written as 22 and comes back
    // as 22.0.
    sink << i.isVertical << i.unitsPerEm << wholeDegrees(r.escapement) << wholeDegrees(r.orientation)
         << r.requestedWeight << r.requestedItalic << r.requestedUnderline << r.requestedStrikeOut << r.flags
         << wholeDegrees(r.auxiliaryAngle) << r.auxiliaryValue << r.auxiliaryWord
         << static_cast<const RWCollectable*>(m_metrics.get()) << m_databaseKey << m_version;
}

template <class Source>
void GFontImp::restoreFields(Source& source)
{
    // Everything is read into locals and assigned only after the last check, so a failed stream or
    // another version word leaves the body as it was.
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != kStoredVersion) return;
    GFontInfo i;
    GFontRendition r;
    uint32_t xScale = 0, yScale = 0;
    source >> i.yResolution >> i.xResolution >> i.ascent >> i.internalLeading >> i.externalLeading >> i.isItalic >>
        i.isUnderline >> i.isStrikeOut >> i.weight >> i.characterSet >> xScale >> yScale >> i.emSize >>
        i.isFixedPitch >> i.family >> i.averageCharWidth >> i.maxCharWidth >> i.firstCharacter >> i.lastCharacter >>
        i.defaultCharacter >> i.breakCharacter;
    if (!source.good()) return;
    i.faceName.restoreFrom(source);
    int32_t escapement = 0, orientation = 0, auxiliaryAngle = 0;
    source >> i.isVertical >> i.unitsPerEm >> escapement >> orientation >> r.requestedWeight >> r.requestedItalic >>
        r.requestedUnderline >> r.requestedStrikeOut >> r.flags >> auxiliaryAngle >> r.auxiliaryValue >>
        r.auxiliaryWord;
    if (!source.good()) return;
    // Held by a unique_ptr from the start, so the service is freed if reading the key or version
    // fails.
    std::unique_ptr<GFontMetrics> metrics(static_cast<GFontMetrics*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isMetrics, eRestoreUse_Owned))));
    uint32_t key = 0, version = 0;
    source >> key >> version;
    if (!source.good()) return;
    i.xScale = std::bit_cast<float>(xScale);
    i.yScale = std::bit_cast<float>(yScale);
    r.escapement = static_cast<float>(escapement);
    r.orientation = static_cast<float>(orientation);
    r.auxiliaryAngle = static_cast<float>(auxiliaryAngle);
    m_info = i;
    m_rendition = r;
    m_metrics = std::move(metrics);
    m_databaseKey = key;
    m_version = version;
}

// Matches the extern declaration in the header and stands after the field templates, whose
// definitions are visible only here.
template class MPersistentClass<GFontImp, MPersistentObject, ClassID::GFontImp>;
