/*
 * Gives a font body its access to a shared GTTFontSource. Operations go through locked, which
 * takes the source's lock, runs a small lambda on the source and unlocks again, or answers 0 when
 * there is no source. The constructor counts one use of the source, and dropSource gives that use
 * back, through the pool when there is one. Saving writes no font data, just the pool key and
 * version of the source, so a restored file works again only if the process-wide pool can find
 * that source.
 */
#include "engine/fonts/GTTFontFile.h"

#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstring>
#include <type_traits>

KV_REGISTER_CLASS(GTTFontFile);

GTTFontFile::GTTFontFile(GTTFilePool* pool, GTTFontSource* source) : m_source(source), m_pool(pool)
{
    // A null source is accepted and gives a file whose operations answer 0. Otherwise the use is
    // counted under the lock, because other files may share the source.
    if (m_source == nullptr) return;
    (void)m_source->lock();
    m_source->addUse();
    (void)m_source->unlock();
}

// Delegates to the constructor above so that the copy counts a use of its own; each of the two
// destructors then gives back one use.
GTTFontFile::GTTFontFile(const GTTFontFile& other) : GTTFontFile(other.m_pool, other.m_source)
{
    setKey(other.key());
    setSerialNumber(other.serialNumber());
}

GTTFontFile::~GTTFontFile() { dropSource(); }

void GTTFontFile::dropSource()
{
    GTTFontSource* source = m_source;
    // Cleared before the release, so a second call finds null and cannot give back the same use
    // twice.
    m_source = nullptr;
    if (source == nullptr) return;
    // With a pool, the decision to keep or delete the source is the pool's. The code after this
    // block serves only a file made without one.
    if (m_pool != nullptr) {
        (void)m_pool->releaseSource(source);
        return;
    }
    (void)source->lock();
    // The count is judged under the lock, but the delete has to wait until after the unlock, since
    // the source's destructor deletes the lock itself.
    const bool last = source->dropUse() <= 0;
    (void)source->unlock();
    if (last) delete source;
}

// Runs the operation with the source locked; without a source every
// operation answers 0.
template <class Operation>
auto GTTFontFile::locked(Operation operation) const
{
    using Result = decltype(operation(*m_source));
    // The decltype above does not evaluate its operand, so nothing dereferences m_source before
    // this test.
    if (m_source == nullptr) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result {};
    }
    (void)m_source->lock();
    // A void result cannot be held in a variable, hence the two branches.
    if constexpr (std::is_void_v<Result>) {
        operation(*m_source);
        (void)m_source->unlock();
    } else {
        // Held in a local so that the unlock comes after the operation and before the return.
        Result result = operation(*m_source);
        (void)m_source->unlock();
        return result;
    }
}

int32_t GTTFontFile::hasFontData(int32_t fontId)
{
    return locked([&](GTTFontSource& s) { return s.hasRequiredTables(fontId); });
}

// Without a source the answer is 0 and both outputs keep the values the caller had in them.
int32_t GTTFontFile::underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness)
{
    return locked([&](GTTFontSource& s) { return s.underlinePosition(fontId, emSize, position, thickness); });
}

int32_t GTTFontFile::strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness)
{
    return locked([&](GTTFontSource& s) { return s.strikeOutPosition(fontId, emSize, position, thickness); });
}

uint32_t GTTFontFile::readTablePart(
    int32_t fontId, uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length)
{
    return locked(
        [&](GTTFontSource& s) { return s.readTablePart(fontId, index, offset, cacheFlag, destination, length); });
}

uint32_t GTTFontFile::readTable(int32_t fontId, uint32_t index, int32_t cacheFlag, GByteBlock*& block)
{
    // Cleared here and not in the lambda, because locked skips the lambda when there is no source
    // and the caller would be left with a stale pointer.
    block = nullptr;
    return locked([&](GTTFontSource& s) { return s.readTable(fontId, index, cacheFlag, block); });
}

uint32_t GTTFontFile::tableLength(int32_t fontId, uint32_t index)
{
    return locked([&](GTTFontSource& s) { return s.indexedTableLength(fontId, index); });
}

int32_t GTTFontFile::glyphMetrics(int32_t fontId, int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block,
    int32_t first, int32_t second, const GFontInfo& info)
{
    block = nullptr;
    return locked([&](GTTFontSource& s) -> int32_t {
        // A hit answers the size of the cached block and does not ask the platform.
        if (s.cachedGlyphMetrics(glyph, block) == 1) return static_cast<int32_t>(block->size());
        const int32_t answer = s.platformGlyphMetrics(fontId, cacheFlag, glyph, code, block, first, second, info);
        // The platform's block goes to the caller, so the cache gets a block of its own with the
        // same bytes. An empty or null block is not cached, and a later call asks the platform
        // again.
        if (cacheFlag != 0 && block != nullptr && block->size() != 0) {
            auto* copy = new uint8_t[block->size()];
            std::memcpy(copy, block->data(), block->size());
            s.cacheGlyph(glyph, nullptr, new GByteBlock(copy, block->size(), 1));
        }
        return answer;
    });
}

int32_t GTTFontFile::glyphOutline(
    int32_t fontId, uint16_t glyph, int16_t value16, int32_t value32, const GFontInfo& info)
{
    return locked([&](GTTFontSource& s) { return s.platformGlyphOutline(fontId, glyph, value16, value32, info); });
}

uint32_t GTTFontFile::glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    return locked([&](GTTFontSource& s) { return s.glyphData(fontId, cacheFlag, glyph, block); });
}

uint32_t GTTFontFile::glyphOffset(int32_t fontId, uint16_t glyph)
{
    return locked([&](GTTFontSource& s) { return s.glyphOffset(fontId, glyph); });
}

int32_t GTTFontFile::fontBox(int32_t fontId, int16_t box[4])
{
    return locked([&](GTTFontSource& s) { return s.fontBox(fontId, box); });
}

// Answers glyph 0 without a source, which in TrueType is the missing-character glyph.
uint16_t GTTFontFile::glyphIndex(int32_t fontId, int32_t vertical, uint16_t code, int32_t characterSet)
{
    return locked([&](GTTFontSource& s) { return s.glyphIndex(fontId, vertical, code, characterSet); });
}

int32_t GTTFontFile::downloadGlyph(
    int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet, int32_t selector, const GFontInfo& info)
{
    // The last argument, 0, marks the glyph as asked for directly and not as a component of a
    // composite, so the source goes on to ask for its metrics when the character set is not 0.
    return locked(
        [&](GTTFontSource& s) { return s.downloadGlyph(fontId, glyph, code, characterSet, selector, info, 0); });
}

// Takes over both blocks, either of which may be null.
void GTTFontFile::cacheGlyph(uint16_t glyph, GByteBlock* data, GByteBlock* metrics)
{
    // Without a source locked would skip the lambda and both blocks would leak, so they are
    // deleted here.
    if (m_source == nullptr) {
        delete data;
        delete metrics;
        return;
    }
    locked([&](GTTFontSource& s) { s.cacheGlyph(glyph, data, metrics); });
}

int32_t GTTFontFile::cachedGlyphData(uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    return locked([&](GTTFontSource& s) { return s.cachedGlyphData(glyph, block); });
}

int32_t GTTFontFile::cachedGlyphMetrics(uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    return locked([&](GTTFontSource& s) { return s.cachedGlyphMetrics(glyph, block); });
}

int32_t GTTFontFile::loadDownloadTables(int32_t fontId, int32_t characterSet)
{
    return locked([&](GTTFontSource& s) { return s.loadDownloadTables(fontId, characterSet); });
}

int32_t GTTFontFile::numGlyphs(int32_t fontId, uint16_t& count)
{
    return locked([&](GTTFontSource& s) { return s.numGlyphs(fontId, count); });
}

int32_t GTTFontFile::descender(int32_t fontId, int16_t& value)
{
    return locked([&](GTTFontSource& s) { return s.descender(fontId, value); });
}

int32_t GTTFontFile::horizontalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return locked([&](GTTFontSource& s) { return s.horizontalMetrics(fontId, glyph, advance, sideBearing); });
}

int32_t GTTFontFile::verticalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return locked([&](GTTFontSource& s) { return s.verticalMetrics(fontId, glyph, advance, sideBearing); });
}

uint32_t GTTFontFile::sourceVersion() const
{
    return locked([](GTTFontSource& s) { return s.version(); });
}

void GTTFontFile::markForSave(uint32_t context)
{
    // Tested here as well as in locked, so that a null source is not handed to the pool.
    if (m_source == nullptr) return;
    // The context is listed first, so the source already names it when it enters the pool. The
    // pool is called after locked has released the source's lock.
    locked([&](GTTFontSource& s) { s.addUser(context); });
    if (m_pool != nullptr) (void)m_pool->add(m_source);
}

bool GTTFontFile::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // Has to pass before the static_cast below, which relies on the other object being a
    // GTTFontFile.
    if (!isSameObject(this, other)) return false;
    const GTTFontSource* theirs = static_cast<const GTTFontFile*>(other)->m_source;
    // Covers two files without a source, and keeps the code below from locking one source twice.
    if (m_source == theirs) return true;
    if (m_source == nullptr || theirs == nullptr) return false;
    (void)m_source->lock();
    (void)const_cast<GTTFontSource*>(theirs)->lock();
    // Both sources stay locked for the comparison, which reads the values and caches of each.
    const bool equal = m_source->isEquivalent(theirs);
    (void)const_cast<GTTFontSource*>(theirs)->unlock();
    (void)m_source->unlock();
    return equal;
}

// A file without a source writes key 0 and version 0, which no pooled source
// answers when read back.
template <class Sink>
void GTTFontFile::saveFields(Sink& sink) const
{
    uint32_t key = 0, sourceVersion = 0;
    if (m_source != nullptr) {
        (void)m_source->lock();
        // Key and version are read under one lock, so the pair describes a single state of the
        // source.
        key = m_source->poolKey();
        sourceVersion = m_source->version();
        (void)m_source->unlock();
    }
    // The order matches restoreFields: stored version, pool key, source version.
    sink << version() << key << sourceVersion;
}

template <class Source>
void GTTFontFile::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t key = 0, minimum = 0;
    source >> key >> minimum;
    // A failed read returns before anything is dropped, so the file keeps its present source.
    if (!source.good()) return;
    // The old source must go back to the old pool, so this comes before m_pool changes.
    dropSource();
    m_pool = TTFilePool();
    // The saved version goes to the pool as the minimum. If nothing is found, the file stays
    // without a source and its operations answer 0.
    m_source = m_pool != nullptr ? m_pool->find(key, minimum) : nullptr;
}

// Matches the extern template in the header. It stands last because saveFields and restoreFields
// are templates defined only here.
template class MPersistentClass<GTTFontFile, MPersistentObject, ClassID::GTTFontFile>;
