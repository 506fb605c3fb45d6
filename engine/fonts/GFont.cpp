/*
 * Forwards font queries to a shared, use-counted body and answers 0 or null when there is none.
 * Construction and copying add a use, and releaseBody drops it, deleting the body at the last one.
 * Glyph work runs in two steps: codes are recorded first, then cached in one walk before the
 * download is prepared. Saving writes only a reference to the body, which restoring looks up in
 * the database of the context named in the stream.
 */
#include "engine/fonts/GFont.h"

#include "engine/fonts/GDownloadedFontRef.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/fonts/GTextString.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <type_traits>

GFont::GFont(GFontImp* body, GJobContext* owner) : m_body(body), m_owner(owner)
{
    if (m_body != nullptr) m_body->addUse();
}

GFont::GFont(const GFont& other) : MPersistentClass(other), m_body(other.m_body), m_owner(other.m_owner)
{
    if (m_body != nullptr) m_body->addUse();
}

GFont::~GFont() { releaseBody(); }

void GFont::releaseBody()
{
    // The pointer is cleared below in either case, so a second call cannot drop the same use
    // twice.
    if (m_body != nullptr && m_body->dropUse() <= 0) delete m_body;
    m_body = nullptr;
}

int32_t GFont::metricValues(const GTextString& text, std::vector<int16_t>& values)
{
    return m_body ? m_body->metricValues(text, values) : 0;
}

int32_t GFont::metricValueRange(uint16_t first, uint16_t last, std::vector<int16_t>& values)
{
    return m_body ? m_body->metricValueRange(first, last, values) : 0;
}

int32_t GFont::underlinePosition(int32_t& position, int32_t& thickness)
{
    return m_body ? m_body->underlinePosition(position, thickness) : 0;
}

int32_t GFont::strikeOutPosition(int32_t& position, int32_t& thickness)
{
    return m_body ? m_body->strikeOutPosition(position, thickness) : 0;
}

int32_t GFont::setFontId(int32_t id) { return m_body ? m_body->setFontId(id) : 0; }

uint16_t GFont::recordCodes(const GTextString& text)
{
    if (m_body == nullptr) return 0;
    for (uint16_t i = 0; i < text.length(); ++i)
        m_body->recordedCodes().add(text.charAt(i));
    return text.length();
}

int32_t GFont::cacheRecordedGlyphs()
{
    if (m_body == nullptr) return 0;
    // The callback captures nothing, so Walk carries the body in and the latest cacheGlyph answer
    // out.
    struct Walk {
        GFontImp* body;
        int32_t last = 0;
    } walk {m_body};
    const int any = m_body->recordedCodes().forEach(
        [](uint32_t code, void* user) {
            auto* w = static_cast<Walk*>(user);
            w->last = w->body->cacheGlyph(static_cast<uint16_t>(code), w->body->characterSet());
            return 1;
        },
        &walk);
    if (any == 0 || walk.last == 0) return 0;
    return m_body->prepareForDownload();
}

int32_t GFont::prepareTextGlyphs(const GTextString& text, int32_t mode)
{
    if (m_body == nullptr) return 0;
    // A font flagged this way needs no preparation and counts as done, without touching the
    // download state.
    if ((m_body->flags() & GFontRendition::kFlagNoGlyphPreparation) != 0) return 1;
    // The download must be ready before glyphs are prepared for it; any answer but 1 ends the
    // call.
    if (m_body->prepareForDownload() != 1) return 0;
    return m_body->prepareTextGlyphs(text, mode);
}

int32_t GFont::prepareGlyphRange(int32_t mode, int32_t encoding)
{
    if (m_body == nullptr) return 0;
    if ((m_body->flags() & GFontRendition::kFlagNoGlyphPreparation) != 0) return 1;
    if (m_body->prepareForDownload() != 1) return 0;
    return m_body->prepareGlyphRange(mode, encoding);
}

GDownloadedFontRef* GFont::setDownloadedFont(GDownloadedFontRef* handle)
{
    if (m_body == nullptr) {
        delete handle;
        return nullptr;
    }
    return m_body->setDownloadedFont(handle);
}

GJobContext* GFont::setOwner(GJobContext* owner)
{
    GJobContext* previous = m_owner;
    m_owner = owner;
    return previous;
}

bool GFont::isEquivalent(const MPersistentObject* other) const
{
    if (!isSameObject(this, other)) return false;
    const GFontImp* theirs = static_cast<const GFont*>(other)->m_body;
    // Handles sharing a body match without a comparison, and so does a pair in which either has no
    // body.
    if (m_body == theirs || m_body == nullptr || theirs == nullptr) return true;
    return m_body->isEquivalent(theirs);
}

// Counting the stored size writes nothing, so it neither marks the body nor
// puts it into the database.
template <class Sink>
void GFont::saveFields(Sink& sink) const
{
    const uint32_t context = GFontContextHooks::handleOf(m_owner);
    if constexpr (!std::is_same_v<Sink, RWSizeCounter>)
        if (m_body != nullptr) m_body->markForSave(context);
    // restoreFields reads these in the same order. A handle without a body writes key 0 and
    // version 0.
    sink << version() << context << (m_body ? m_body->databaseKey() : 0u) << (m_body ? m_body->fontVersion() : 0u);
    if constexpr (!std::is_same_v<Sink, RWSizeCounter>)
        if (GFontDatabase* database = GFontContextHooks::databaseOf(m_owner); database != nullptr && m_body)
            (void)database->add(m_body);
}

template <class Source>
void GFont::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t context = 0, key = 0, minimum = 0;
    source >> context >> key >> minimum;
    // Checked before releaseBody, so a short read leaves the handle with its old body and owner.
    if (!source.good()) return;
    releaseBody();
    m_owner = GFontContextHooks::contextOf(context);
    // find has already added the use that this handle will drop. With no database or no match the
    // body stays null.
    if (GFontDatabase* database = GFontContextHooks::databaseOf(m_owner)) m_body = database->find(key, minimum);
}

// Pairs with the extern declaration in the header, because the field templates are defined only
// here.
template class MPersistentClass<GFont, MPersistentObject, ClassID::GFont>;
