/*
 * Answers glyph requests by handing the font's own records (character set, size, scales, weight,
 * orientation) to a glyph store it owns. The store comes from the platform factory, from another
 * body or from a stream, and may be absent, in which case lookups answer 0. The prepare methods
 * fill the store ahead of printing by calling cacheGlyph for one code after another.
 */
#include "engine/fonts/GBitmapFontImp.h"

#include "engine/fonts/GBitmapFontManager.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GBitmapFontImp);

bool isGlyphStore(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GBitmapFontManager);
}

}  // namespace

GBitmapFontImp::GBitmapFontImp() = default;

GBitmapFontImp::GBitmapFontImp(const GFontRequest& request) : MPersistentClass(request)
{
    // With no factory the store stays null; the methods below test for that.
    if (GOSFactory* factory = GOSFactory::instance()) m_glyphStore.reset(factory->createFontService());
}

GBitmapFontImp::GBitmapFontImp(const GBitmapFontImp& other) : MPersistentClass(other) { }

GBitmapFontImp::~GBitmapFontImp() = default;

// Moves the store, so the giver is left without one and its lookups answer 0 from then on. A body
// of another class, or this one, changes nothing.
void GBitmapFontImp::adoptGlyphStore(GFontImp& other)
{
    auto* giver = dynamic_cast<GBitmapFontImp*>(&other);
    if (giver == nullptr || giver == this) return;
    m_glyphStore = std::move(giver->m_glyphStore);
}

int32_t GBitmapFontImp::cacheGlyph(uint16_t code, int32_t)
{
    if (!m_glyphStore) return 0;
    // preloadGlyph answers 1 whether or not it stored anything, so only the count before and after
    // shows that a glyph was added and the version must rise.
    const uint32_t before = m_glyphStore->glyphCount();
    GAngle angle;
    const int32_t answer = m_glyphStore->preloadGlyph(fontId(), code, m_info.characterSet, orientation(angle),
        m_info.emSize, m_info.xScale, m_info.yScale, emboldens());
    if (m_glyphStore->glyphCount() > before) bumpVersion();
    return answer;
}

int32_t GBitmapFontImp::prepareGlyphRange(int32_t mode, int32_t encoding)
{
    // An even mode asks for no preparation and counts as success.
    if ((mode & 1) == 0) return 1;
    // The code is 16 bits wide so that it can reach 256 and end the loop; 8 bits would wrap from
    // 255 to 0.
    for (uint16_t code = 32; code <= 255; ++code)
        if (cacheGlyph(code, encoding) == 0) return 0;
    return 1;
}

int32_t GBitmapFontImp::prepareTextGlyphs(const GTextString& text, int32_t mode)
{
    if ((mode & 1) == 0) return 1;
    for (uint16_t i = 0; i < text.length(); ++i)
        if (cacheGlyph(text.charAt(i), text.encoding()) == 0) return 0;
    return 1;
}

uint32_t GBitmapFontImp::glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image)
{
    image = nullptr;
    if (!m_glyphStore) return 0;
    GAngle angle;
    // The last argument repeats the test of emboldens(): a font of weight 400 asked for 700 gets
    // 1, one already at 700 gets 0.
    return m_glyphStore->cacheGlyph(fontId(), code, m_info.characterSet, mode, orientation(angle), m_info.emSize,
        m_info.xScale, m_info.yScale, cell, image, m_info.weight < m_rendition.requestedWeight ? 1 : 0);
}

int32_t GBitmapFontImp::glyphCell(uint16_t code, GGlyphCell& cell)
{
    if (!m_glyphStore) return 0;
    GAngle angle;
    return m_glyphStore->queryGlyphCell(fontId(), code, orientation(angle), cell);
}

bool GBitmapFontImp::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class comparison must come before the cast below, which relies on it.
    if (other == nullptr || other->isA() != isA() || !GFontImp::isEquivalent(other)) return false;
    const GBitmapFontManager* theirs = static_cast<const GBitmapFontImp*>(other)->m_glyphStore.get();
    // Also true when neither body has a store; with just one store present the bodies differ.
    if (m_glyphStore.get() == theirs) return true;
    if (!m_glyphStore || theirs == nullptr) return false;
    return m_glyphStore->isEquivalent(theirs);
}

template <class Sink>
void GBitmapFontImp::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_glyphStore.get());
}

template <class Source>
void GBitmapFontImp::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Restored into a local owner first, so a stream that fails midway leaves the present store in
    // place and the partial one is freed.
    std::unique_ptr<GBitmapFontManager> store(static_cast<GBitmapFontManager*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isGlyphStore, eRestoreUse_Owned))));
    if (!source.good()) return;
    m_glyphStore = std::move(store);
}

template class MPersistentClass<GBitmapFontImp, GFontImp, ClassID::GBitmapFontImp>;
