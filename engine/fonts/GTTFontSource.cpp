/*
 * Reads the tables of one TrueType font and keeps what was read for its users. readTablePart and
 * readTable look in the table cache first and go to the platform otherwise, and the header values,
 * metrics, glyph data and code-to-glyph look-ups are built on them. None of these methods takes
 * the lock itself: the caller holds it through lock and unlock, as GTTFontFile does, because
 * caches, code maps and known values are shared. Growth of the caches and values read by readOnce
 * bump the version, by which users notice a change. The values and both caches are saved; the code
 * maps are not.
 */
#include "engine/fonts/GTTFontSource.h"

#include "engine/fonts/GGlyphCache.h"
#include "engine/fonts/GGlyphCacheNode.h"
#include "engine/fonts/GTTTableCache.h"
#include "engine/fonts/TrueTypeTables.h"
#include "engine/fonts/unicode.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/foundation/osfactry.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"
#include "platform/rw/RWPersistence.h"

#include <algorithm>
#include <cstring>

namespace {

using TrueTypeTables::Bytes;
using TrueTypeTables::tag;

// Indexed by the eTable_ constants, which also number the tables in the cache, so the order here
// has to follow theirs.
constexpr uint32_t kTags[GTTFontSource::eTable_Count] = {tag('c', 'm', 'a', 'p'), tag('h', 'e', 'a', 'd'),
    tag('g', 'l', 'y', 'f'), tag('l', 'o', 'c', 'a'), tag('m', 'a', 'x', 'p'), tag('m', 'o', 'r', 't'),
    tag('n', 'a', 'm', 'e'), tag('O', 'S', '/', '2'), tag('p', 'o', 's', 't'), tag('c', 'v', 't', ' '),
    tag('e', 'd', 't', '0'), tag('e', 'd', 't', '1'), tag('c', 'r', 'y', 'p'), tag('f', 'p', 'g', 'm'),
    tag('g', 'd', 'i', 'r'), tag('h', 'd', 'm', 'x'), tag('h', 'h', 'e', 'a'), tag('h', 'm', 't', 'x'),
    tag('v', 'h', 'e', 'a'), tag('v', 'm', 't', 'x'), tag('k', 'e', 'r', 'n'), tag('L', 'T', 'S', 'H'),
    tag('G', 'S', 'U', 'B'), tag('p', 'r', 'e', 'p'), tag('P', 'C', 'L', 'T')};

// With the function below, the filter for the two owned objects restoreFields reads; the static
// casts there rely on it.
bool isTableCache(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GTTTableCache);
}

bool isGlyphCacheObject(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GGlyphCache);
}

// A block that owns a copy of the bytes; null when there are none.
GByteBlock* copiedBlock(const uint8_t* bytes, uint32_t size)
{
    if (bytes == nullptr || size == 0) return nullptr;
    // Used where one block goes to the caller and the cache needs another with the same bytes.
    auto* copy = new uint8_t[size];
    std::memcpy(copy, bytes, size);
    return new GByteBlock(copy, size, 1);
}

Bytes bytesOf(const GByteBlock* block) { return block != nullptr ? Bytes {block->data(), block->size()} : Bytes {}; }

template <class Sink>
void putValues(Sink& sink, const GTTFontSource::PlatformValues& values)
{
    // The order has to match getValues.
    sink << values.a << values.b << values.c << values.d;
}

template <class Source>
void getValues(Source& source, GTTFontSource::PlatformValues& values)
{
    source >> values.a >> values.b >> values.c >> values.d;
}

}  // namespace

uint32_t GTTFontSource::tagOf(uint32_t index) { return index < eTable_Count ? kTags[index] : 0; }

GTTFontSource::GTTFontSource() : GTTFontSource(0) { }

GTTFontSource::GTTFontSource(uint32_t poolKey) : m_poolKey(poolKey)
{
    // If the source ends up without a lock, lock and unlock do nothing and answer 0.
    if (GOSFactory* factory = GOSFactory::instance()) factory->ensureLock(m_lock);
}

GTTFontSource::~GTTFontSource() { delete m_lock; }

// Answers 0 on success and also when there is no lock, 1 after reporting a failure.
int GTTFontSource::lock()
{
    if (m_lock == nullptr) return 0;
    if (m_lock->lock() != 0) {
        ReportError(2, kErrorLockAcquire, "ttftfile", 1819, "");
        return 1;
    }
    // Set after the lock is taken and cleared in unlock before it is given up, so the flag changes
    // only while the lock is held.
    m_isLocked = 1;
    return 0;
}

int GTTFontSource::unlock()
{
    if (m_lock == nullptr) return 0;
    m_isLocked = 0;
    if (m_lock->unlock() != 0) {
        ReportError(2, kErrorLockRelease, "ttftfile", 1788, "");
        return 1;
    }
    return 0;
}

void GTTFontSource::adoptCaches(GTTFontSource& other)
{
    // Merging the caches with themselves has to be avoided.
    if (&other == this) return;
    // Each cache is created here only if the other source has one to give.
    if (other.m_tableCache) {
        if (!m_tableCache) m_tableCache = std::make_unique<GTTTableCache>();
        m_tableCache->mergeFrom(*other.m_tableCache);
    }
    if (other.m_glyphCache) {
        if (!m_glyphCache) m_glyphCache = std::make_unique<GGlyphCache>();
        m_glyphCache->takeFrom(*other.m_glyphCache);
    }
    // These values are replaced and not merged. Each known flag is taken together with its value,
    // so the pair stays consistent even when the other source has not read it yet.
    m_locaFormat = other.m_locaFormat;
    m_platformValuesA = other.m_platformValuesA;
    m_platformValuesB = other.m_platformValuesB;
    m_numGlyphsKnown = other.m_numGlyphsKnown;
    m_numGlyphs = other.m_numGlyphs;
    m_descenderKnown = other.m_descenderKnown;
    m_descender = other.m_descender;
    m_hMetricsKnown = other.m_hMetricsKnown;
    m_numberOfHMetrics = other.m_numberOfHMetrics;
    m_vMetricsKnown = other.m_vMetricsKnown;
    m_numOfLongVerMetrics = other.m_numOfLongVerMetrics;
}

// The block passes to the table cache; callers here do not delete it afterwards. A null block
// stands for a table the font does not have.
void GTTFontSource::storeTable(uint32_t index, GByteBlock* block)
{
    if (!m_tableCache) m_tableCache = std::make_unique<GTTTableCache>();
    const uint32_t before = m_tableCache->storeCount();
    m_tableCache->store(index, block);
    // The version moves only when the cache's store count grew, so a store that adds nothing does
    // not make users forget their prepared glyphs.
    if (m_tableCache->storeCount() > before) bumpVersion();
}

int32_t GTTFontSource::hasRequiredTables(int32_t fontId)
{
    static constexpr uint32_t kRequired[] = {eTable_cmap, eTable_glyf, eTable_head, eTable_hhea, eTable_hmtx,
        eTable_loca, eTable_maxp, eTable_name, eTable_post, eTable_OS2};
    // A length of 0 counts as missing, and one missing table of the ten is enough to answer 0.
    for (uint32_t index : kRequired)
        if (indexedTableLength(fontId, index) == 0) return 0;
    return 1;
}

uint32_t GTTFontSource::indexedTableLength(int32_t fontId, uint32_t index)
{
    if (index >= eTable_Count) return 0;
    // A cached table answers without asking the platform.
    if (m_tableCache && m_tableCache->isCached(index)) return m_tableCache->cachedLength(index);
    return tableLength(fontId, kTags[index]);
}

uint32_t GTTFontSource::readTablePart(
    int32_t fontId, uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length)
{
    if (index >= eTable_Count || destination == nullptr) return 0;
    const uint32_t tableTag = kTags[index];
    // Summed in 64 bits: an offset of 0xFFFFFFFF with a length of 2 would wrap to 1 in 32 bits and
    // pass the range checks below.
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (m_tableCache && m_tableCache->isCached(index)) {
        const uint32_t cached = m_tableCache->cachedLength(index);
        // A request that reaches past the cached table, or has length 0, is not answered from the
        // cache but falls through to readTableBytes.
        if (end <= cached && length != 0) {
            std::memcpy(destination, m_tableCache->cachedBytes(index) + offset, length);
            return length;
        }
    } else if (cacheFlag != 0 && allowsTableCache() != 0) {
        const uint32_t total = tableLength(fontId, tableTag);
        // Remembers that the table is missing, so that later requests need not look for it again.
        if (total == 0) {
            storeTable(index, nullptr);
            return 0;
        }
        if (end > total) return 0;
        // Only a table below the limit is read whole and cached; a larger one is left to the
        // partial read at the end.
        if (total < kTableCacheLimit) {
            GByteBlock* block = nullptr;
            const uint32_t read = readWholeTable(fontId, tableTag, block, total);
            // A short read is not cached: the block is deleted and the request fails.
            if (read < total || block == nullptr || block->size() < total) {
                delete block;
                return 0;
            }
            // Copied out before the store, since the block belongs to the cache afterwards.
            if (length != 0) std::memcpy(destination, block->data() + offset, length);
            storeTable(index, block);
            return length;
        }
    }
    // Reached when caching is off or not allowed, when the table is too large to cache, or when
    // the cached copy could not serve the request.
    return readTableBytes(fontId, tableTag, offset, destination, length);
}

uint32_t GTTFontSource::readTable(int32_t fontId, uint32_t index, int32_t cacheFlag, GByteBlock*& block)
{
    block = nullptr;
    if (index >= eTable_Count) return 0;
    if (m_tableCache && m_tableCache->isCached(index)) {
        const uint32_t length = m_tableCache->cachedLength(index);
        // A table cached as missing leaves the block null and answers 0.
        if (length != 0) block = m_tableCache->find(index);
        return length;
    }
    const uint32_t tableTag = kTags[index];
    const uint32_t total = tableLength(fontId, tableTag);
    const bool caching = cacheFlag != 0 && allowsTableCache() != 0;
    if (total > 0) {
        GByteBlock* read = nullptr;
        const uint32_t got = readWholeTable(fontId, tableTag, read, total);
        // Checks both the count answered and the block's real size, so callers can rely on the
        // full length being there.
        if (got < total || read == nullptr || read->size() < total) {
            delete read;
            return 0;
        }
        // The cache gets a copy because the block just read goes to the caller.
        if (caching && total < kTableCacheLimit) storeTable(index, copiedBlock(read->data(), total));
        block = read;
        return total;
    }
    if (caching) {
        // For a missing table the caller gets an empty block when caching and null otherwise, so a
        // caller must be ready for both, as lookUpGlyph is.
        block = new GByteBlock(nullptr, 0, 1);
        storeTable(index, nullptr);
    }
    return 0;
}

int32_t GTTFontSource::fontBox(int32_t fontId, int16_t box[4])
{
    uint8_t bytes[8];
    // In 'head' the box starts at byte 36 as xMin, yMin, xMax and yMax, each a signed 16-bit
    // number. The answer is the 8 bytes read, not 1.
    if (readTablePart(fontId, eTable_head, 36, 1, bytes, 8) != 8) return 0;
    for (int i = 0; i < 4; ++i)
        box[i] = static_cast<int16_t>(kv::platform::ReadBigEndian16(bytes + 2 * i));
    return 8;
}

// Reads a 16-bit value from a table at most once successfully. The value and its known flag belong
// to the caller; a failed read leaves both alone, so the next call tries again.
int32_t GTTFontSource::readOnce(int32_t fontId, uint32_t index, uint32_t offset, int32_t& known, uint16_t& value)
{
    if (known != 0) return 1;
    uint8_t bytes[2];
    if (readTablePart(fontId, index, offset, 0, bytes, 2) != 2) return 0;
    value = kv::platform::ReadBigEndian16(bytes);
    known = 1;
    // The value is part of what is saved, so learning it counts as a change.
    bumpVersion();
    return 1;
}

int32_t GTTFontSource::numGlyphs(int32_t fontId, uint16_t& count)
{
    // Bytes 4 and 5 of 'maxp' hold the number of glyphs. On failure the caller's count is not
    // touched.
    if (readOnce(fontId, eTable_maxp, 4, m_numGlyphsKnown, m_numGlyphs) == 0) return 0;
    count = m_numGlyphs;
    return 1;
}

int32_t GTTFontSource::descender(int32_t fontId, int16_t& value)
{
    // readOnce works on an unsigned value, so a copy is passed. It starts from the kept descender
    // because readOnce writes nothing when the value is already known.
    uint16_t raw = static_cast<uint16_t>(m_descender);
    if (readOnce(fontId, eTable_OS2, 70, m_descenderKnown, raw) == 0) return 0;
    m_descender = static_cast<int16_t>(raw);
    value = m_descender;
    return 1;
}

int32_t GTTFontSource::metrics(int32_t fontId, uint16_t glyph, uint32_t headerIndex, uint32_t metricsIndex,
    int32_t& known, uint16_t& count, uint16_t& advance, int16_t& sideBearing)
{
    // The count of full metrics stands at byte 34 in both 'hhea' and 'vhea', which lets one method
    // serve both directions.
    if (readOnce(fontId, headerIndex, 34, known, count) == 0) return 0;
    const uint32_t n = count;
    // Without a full metric there is no advance to fall back on, and n * 4 - 4 below would wrap.
    if (n == 0) return 0;
    // The table holds n pairs of advance and bearing, 4 bytes each, then bare 2-byte bearings for
    // the remaining glyphs, which share the last advance. With n = 3, glyph 1 has its advance at 4
    // and its bearing at 6; glyph 5 takes the advance at 8 and the bearing at (3 + 5) * 2 = 16,
    // that is 12 bytes of pairs and two bearings further on.
    const uint32_t advanceAt = glyph < n ? glyph * 4u : n * 4u - 4u;
    const uint32_t bearingAt = glyph < n ? glyph * 4u + 2u : (n + glyph) * 2u;
    uint8_t bytes[2];
    // This read asks for caching, so the bearing read after it can be served from the cached table
    // without asking for caching itself.
    if (readTablePart(fontId, metricsIndex, advanceAt, 1, bytes, 2) != 2) return 0;
    const uint16_t readAdvance = kv::platform::ReadBigEndian16(bytes);
    if (readTablePart(fontId, metricsIndex, bearingAt, 0, bytes, 2) != 2) return 0;
    // Both outputs are written only after both reads succeeded.
    advance = readAdvance;
    sideBearing = static_cast<int16_t>(kv::platform::ReadBigEndian16(bytes));
    return 1;
}

int32_t GTTFontSource::horizontalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return metrics(fontId, glyph, eTable_hhea, eTable_hmtx, m_hMetricsKnown, m_numberOfHMetrics, advance, sideBearing);
}

int32_t GTTFontSource::verticalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return metrics(
        fontId, glyph, eTable_vhea, eTable_vmtx, m_vMetricsKnown, m_numOfLongVerMetrics, advance, sideBearing);
}

int32_t GTTFontSource::readLocaFormat(int32_t fontId)
{
    // 255 means the format has not been read yet.
    if (m_locaFormat != 255) return 1;
    uint8_t bytes[2];
    if (readTablePart(fontId, eTable_head, 50, 0, bytes, 2) != 2) return 0;
    // The format is a big-endian 16-bit number, so its low byte is the second one.
    m_locaFormat = bytes[1];
    return 1;
}

// Answers the length of the glyph's data. When the answer is 0, an empty block means a glyph
// without an outline and a null block means failure; downloadGlyphAt depends on the difference.
uint32_t GTTFontSource::glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    if (cachedGlyphData(glyph, block) == 1) return block->size();
    if (readLocaFormat(fontId) == 0) return 0;
    uint32_t start = 0, end = 0;
    uint8_t bytes[8];
    // Entry n of 'loca' is where glyph n starts and entry n + 1 is where it ends, so two
    // neighbouring entries are read at once. The long format has 4-byte entries.
    if (m_locaFormat == 1) {
        if (readTablePart(fontId, eTable_loca, glyph * 4u, 1, bytes, 8) != 8) return 0;
        start = kv::platform::ReadBigEndian32(bytes);
        end = kv::platform::ReadBigEndian32(bytes + 4);
    } else {
        if (readTablePart(fontId, eTable_loca, glyph * 2u, 1, bytes, 4) != 4) return 0;
        // The short format stores half the offset, so an entry of 50 means byte 100. Any format
        // other than 1 is read this way.
        start = kv::platform::ReadBigEndian16(bytes) * 2u;
        end = kv::platform::ReadBigEndian16(bytes + 2) * 2u;
    }
    // An end before the start is treated as an empty glyph, which keeps the subtraction from
    // wrapping.
    const uint32_t length = end > start ? end - start : 0;
    if (length == 0) {
        block = new GByteBlock(nullptr, 0, 1);
        return 0;
    }
    // A 'glyf' length is bounded by the table, so a damaged 'loca' cannot
    // ask for more memory than the font holds.
    const uint32_t glyf = indexedTableLength(fontId, eTable_glyf);
    // Added in 64 bits so that a large start cannot wrap past the check.
    if (static_cast<uint64_t>(start) + length > glyf) return 0;
    // Owned here until the read succeeds, so the early return below frees it.
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    if (readTablePart(fontId, eTable_glyf, start, 1, data.get(), length) != length) return 0;
    block = new GByteBlock(data.release(), length, 1);
    // The cache takes a copy, since the block itself goes to the caller.
    if (cacheFlag != 0) cacheGlyph(glyph, copiedBlock(block->data(), length), nullptr);
    return length;
}

uint32_t GTTFontSource::glyphOffset(int32_t fontId, uint16_t glyph)
{
    // A failure answers 0, which is also the offset of a glyph at the very start of 'glyf'.
    if (readLocaFormat(fontId) == 0) return 0;
    uint8_t bytes[4];
    if (m_locaFormat == 1)
        return readTablePart(fontId, eTable_loca, glyph * 4u, 1, bytes, 4) == 4 ? kv::platform::ReadBigEndian32(bytes)
                                                                                : 0;
    return readTablePart(fontId, eTable_loca, glyph * 2u, 1, bytes, 2) == 2 ? kv::platform::ReadBigEndian16(bytes) * 2u
                                                                            : 0;
}

int32_t GTTFontSource::selectCmapSubtable(const uint8_t* cmap, uint32_t length, int32_t characterSet, uint32_t& offset,
    uint16_t& format, uint16_t& platform, uint16_t& encoding) const
{
    const TrueTypeTables::CmapChoice choice = TrueTypeTables::selectCmapSubtable(Bytes {cmap, length}, characterSet);
    // Without a suitable record the four outputs are left as they were.
    if (!choice.chosen) return 0;
    offset = choice.offset;
    format = choice.format;
    platform = choice.platform;
    encoding = choice.encoding;
    return 1;
}

// The glyphs of one character set and direction.
struct GTTFontSource::CodeMap {
    static constexpr uint32_t kCodes = 0x10000;

    int32_t characterSet = 0;
    int32_t vertical = 0;
    // The glyph-index set: codes below this limit are glyphs themselves.
    bool limitRead = false;
    // Wider than a code because it can be 0x10000, which makes all codes glyphs.
    uint32_t ownGlyphs = 0;
    // The 'cmap' record and the OS/2 values the codes are converted by.
    bool chosen = false;
    uint32_t offset = 0;
    uint16_t platform = 0;
    uint16_t encoding = 0;
    uint16_t os2High = 0;  // the high bits of the first character
    uint16_t os2LastChar = 0;

    std::unique_ptr<uint16_t[]> glyphs;
    // Kept apart from the glyphs because glyph 0 is a valid answer and cannot mean unknown.
    std::unique_ptr<uint64_t[]> known;  // a bit per code

    // The code's upper bits select the word and its lower six the bit: code 165 is bit 37 of word
    // 2. Without the arrays nothing is known yet.
    bool has(uint16_t code) const { return known && (known[code >> 6] >> (code & 63) & 1) != 0; }
    void keep(uint16_t code, uint16_t glyph)
    {
        // The arrays take 128 KB and 8 KB, so they are made when the first glyph is kept.
        // make_unique zeroes them, which marks all codes as unknown.
        if (!glyphs) {
            glyphs = std::make_unique<uint16_t[]>(kCodes);
            known = std::make_unique<uint64_t[]>(kCodes / 64);
        }
        glyphs[code] = glyph;
        known[code >> 6] |= uint64_t {1} << (code & 63);
    }
};

GTTFontSource::CodeMap& GTTFontSource::codeMap(int32_t characterSet, int32_t vertical)
{
    for (const std::unique_ptr<CodeMap>& map : m_codeMaps)
        if (map->characterSet == characterSet && map->vertical == vertical) return *map;
    auto map = std::make_unique<CodeMap>();
    map->characterSet = characterSet;
    map->vertical = vertical;
    // The maps are held by pointer, so references handed out earlier stay valid when the vector
    // grows.
    return *m_codeMaps.emplace_back(std::move(map));
}

uint16_t GTTFontSource::glyphIndex(int32_t fontId, int32_t vertical, uint16_t code, int32_t characterSet)
{
    // Reduces the flag to 0 or 1, so that different non-zero values share one map.
    CodeMap& map = codeMap(characterSet, vertical != 0 ? 1 : 0);
    if (map.has(code)) return map.glyphs[code];
    uint16_t glyph = 0;
    // Only an answer that lookUpGlyph vouches for is kept. After a failure this returns 0 and the
    // next call tries again.
    if (lookUpGlyph(fontId, map, code, glyph)) map.keep(code, glyph);
    return glyph;
}

// Answers true when the glyph, even glyph 0, may be remembered, and false when the tables or a
// suitable 'cmap' record could not be had.
bool GTTFontSource::lookUpGlyph(int32_t fontId, CodeMap& map, uint16_t code, uint16_t& glyph)
{
    const int32_t characterSet = map.characterSet;
    GByteBlock* read = nullptr;
    if (characterSet == kCharSetGlyphIndex) {
        if (!map.limitRead) {
            // Without a whole 'maxp' every code is a glyph.
            const uint32_t length = readTable(fontId, eTable_maxp, 1, read);
            std::unique_ptr<GByteBlock> maxp(read);
            // The glyph count occupies bytes 4 and 5, so fewer than 6 bytes cannot hold it.
            map.ownGlyphs = length < 6 ? CodeMap::kCodes : bytesOf(maxp.get()).u16(4);
            map.limitRead = true;
        }
        // A code at or above the limit is not a glyph itself and goes on to the 'cmap' look-up.
        if (code < map.ownGlyphs) {
            glyph = code;
            return true;
        }
    }
    (void)readTable(fontId, eTable_OS2, 1, read);
    std::unique_ptr<GByteBlock> os2(read);
    (void)readTable(fontId, eTable_cmap, 1, read);
    std::unique_ptr<GByteBlock> cmap(read);
    if (!os2 || os2->size() == 0 || !cmap || cmap->size() == 0) return false;
    // The record is chosen once per map; later codes reuse its offset, platform and encoding.
    if (!map.chosen) {
        uint16_t format = 0;
        if (selectCmapSubtable(
                cmap->data(), cmap->size(), characterSet, map.offset, format, map.platform, map.encoding) == 0)
            return false;
        const Bytes os2Bytes = bytesOf(os2.get());
        // Keeps the top four bits of the font's first character: a font starting at 0xF020 gives
        // 0xF000, the private range used by symbol fonts.
        map.os2High = os2Bytes.u16(64) & 0xF000;
        map.os2LastChar = os2Bytes.u16(66);
        map.chosen = true;
    }
    const uint16_t high = map.os2High;
    GUnicodeConverter* converter = UnicodeConverter();
    auto toUnicode = [&](uint16_t value) {
        return converter != nullptr ? converter->toUnicode(value, characterSet) : value;
    };
    // Platform 3 with encoding 1 is the Windows Unicode record. Unicode and symbol codes are
    // looked up as they are; others are converted, unless the font starts in the 0xF000 range,
    // where code 0x41 becomes 0xF041.
    if (map.platform == 3 && map.encoding == 1) {
        if (characterSet != kCharSetUnicode && characterSet != kCharSetSymbol) {
            if (high == 0xF000) {
                if (code < 256) code = static_cast<uint16_t>(code | 0xF000);
            } else {
                code = toUnicode(code);
            }
        }
    } else if (map.platform == 3 && map.encoding == 0) {
        // In a Windows symbol record a single-byte code is moved into the font's own range.
        // Conversion to Unicode is tried only when the font has no such range and its last
        // character lies above 255.
        if (high != 0) {
            if (code < 256) code = static_cast<uint16_t>(code | high);
        } else if (map.os2LastChar > 255 && characterSet != kCharSetUnicode) {
            code = toUnicode(code);
        }
    } else if (characterSet == kCharSetUnicode) {
        // For other platforms only Unicode codes need converting, to a target chosen by the
        // record's encoding. Codes of other character sets are looked up unchanged.
        int32_t target = 0;
        switch (map.encoding) {
        case 2:
            target = 17;
            break;
        case 3:
            target = 18;
            break;
        case 4:
            target = 23;
            break;
        case 5:
            target = 21;
            break;
        case 6:
            target = 22;
            break;
        default:
            // No target is known for this encoding, and the answer is kept because a retry would
            // not change it.
            return true;  // glyph 0
        }
        if (converter != nullptr) code = converter->fromUnicode(code, target);
    }
    glyph = TrueTypeTables::lookupCmap(bytesOf(cmap.get()), map.offset, code);
    if (map.vertical == 0) return true;
    // 'mort' takes precedence, and 'GSUB' is consulted only when the font has no 'mort'. With
    // neither, the horizontal glyph stands.
    if (indexedTableLength(fontId, eTable_mort) != 0) {
        (void)readTable(fontId, eTable_mort, 1, read);
        std::unique_ptr<GByteBlock> mort(read);
        glyph = TrueTypeTables::mortVertical(bytesOf(mort.get()), glyph);
    } else if (indexedTableLength(fontId, eTable_GSUB) != 0) {
        (void)readTable(fontId, eTable_GSUB, 1, read);
        std::unique_ptr<GByteBlock> gsub(read);
        glyph = TrueTypeTables::gsubVertical(bytesOf(gsub.get()), glyph);
    }
    return true;
}

void GTTFontSource::cacheGlyph(uint16_t glyph, GByteBlock* data, GByteBlock* metrics)
{
    if (!m_glyphCache) m_glyphCache = std::make_unique<GGlyphCache>();
    const uint32_t before = m_glyphCache->count();
    // Both blocks pass into the node, and either may be null when only the other is known.
    m_glyphCache->insert(glyph, new GGlyphCacheNode(data, metrics));
    // An insert that does not raise the cache's count leaves the version alone.
    if (m_glyphCache->count() > before) bumpVersion();
}

int32_t GTTFontSource::cachedGlyphData(uint16_t glyph, GByteBlock*& block) const
{
    const GGlyphCacheNode* node = m_glyphCache ? m_glyphCache->find(glyph) : nullptr;
    GByteBlock* data = node != nullptr ? node->data() : nullptr;
    // A node may hold metrics only, so a node without data is a miss, and the caller's block is
    // not touched.
    if (data == nullptr) return 0;
    block = data;
    return 1;
}

int32_t GTTFontSource::cachedGlyphMetrics(uint16_t glyph, GByteBlock*& block) const
{
    const GGlyphCacheNode* node = m_glyphCache ? m_glyphCache->find(glyph) : nullptr;
    GByteBlock* metrics = node != nullptr ? node->metrics() : nullptr;
    // Likewise a node cached with data only is a miss here.
    if (metrics == nullptr) return 0;
    block = metrics;
    return 1;
}

int32_t GTTFontSource::loadDownloadTables(int32_t fontId, int32_t characterSet)
{
    if (m_downloadTablesLoaded != 0) return 1;
    static constexpr uint32_t kTables[] = {eTable_cmap, eTable_maxp, eTable_mort, eTable_name, eTable_OS2, eTable_cvt,
        eTable_head, eTable_fpgm, eTable_hhea, eTable_hmtx, eTable_vhea, eTable_vmtx, eTable_GSUB, eTable_prep};
    for (uint32_t index : kTables) {
        // A table already cached, also one recorded as missing, is not read again.
        if (m_tableCache && m_tableCache->isCached(index)) continue;
        const uint32_t total = tableLength(fontId, kTags[index]);
        if (total == 0) {
            storeTable(index, nullptr);
            continue;
        }
        GByteBlock* block = nullptr;
        const uint32_t read = readWholeTable(fontId, kTags[index], block, total);
        // A failed read skips just this table. It stays uncached, so later requests go to the
        // platform for it.
        if (read < total || block == nullptr || block->size() < total) {
            delete block;
            continue;
        }
        // Unlike readTablePart, this applies neither the size limit nor allowsTableCache.
        storeTable(index, block);
    }
    // Glyph 0 is fetched with character set 0, which caches its data and asks for no metrics. The
    // glyph of code 165 is treated the same way for set 17.
    const GFontInfo empty;
    (void)downloadGlyph(fontId, 0, 0, 0, 0, empty, 0);
    if (characterSet == 17) (void)downloadGlyph(fontId, glyphIndex(fontId, 0, 165, 17), 165, 0, 0, empty, 0);
    // Set whatever the single reads gave, so this work is done once per source.
    m_downloadTablesLoaded = 1;
    return 1;
}

int32_t GTTFontSource::downloadGlyph(int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet,
    int32_t selector, const GFontInfo& info, int32_t component)
{
    // A fresh record for each call, shared by all levels of the recursion below it.
    std::unordered_map<uint16_t, bool> walked;
    return downloadGlyphAt(fontId, glyph, code, characterSet, selector, info, component, 0, walked);
}

int32_t GTTFontSource::downloadGlyphAt(int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet,
    int32_t selector, const GFontInfo& info, int32_t component, uint32_t depth,
    std::unordered_map<uint16_t, bool>& walked)
{
    // A composite that refers to itself, directly or through others, would
    // nest without end.
    if (depth > kMaxComponentDepth) return 0;
    // A component shared by several composites is walked once: walking it
    // again at every reference grows with the number of paths to it, which
    // a small font can make astronomical. A glyph met again on its own path
    // is a cycle.
    if (component != 0) {
        // Each component enters as false. Meeting one already entered answers from the entry
        // without walking it again.
        const auto [at, added] = walked.try_emplace(glyph, false);
        if (!added) return at->second ? 1 : 0;
    }
    GByteBlock* read = nullptr;
    // Asks for caching, so walking a composite leaves the data of its parts in the glyph cache as
    // well.
    const uint32_t length = glyphData(fontId, 1, glyph, read);
    std::unique_ptr<GByteBlock> data(read);
    if (length == 0) return data ? 1 : 0;
    const Bytes bytes = bytesOf(data.get());
    // A negative contour count marks a composite glyph.
    if (bytes.has(0, 2) && static_cast<int16_t>(bytes.u16(0)) < 0) {
        // Skips the glyph header, the contour count and four box values of 2 bytes each, to the
        // first component record.
        uint64_t at = 10;
        uint16_t flags = 0;
        do {
            // Each record starts with 2 bytes of flags and 2 of glyph number; data that ends
            // before them fails the glyph.
            if (!bytes.has(at, 4)) return 0;
            flags = bytes.u16(at);
            const uint16_t part = bytes.u16(at + 2);
            if (downloadGlyphAt(fontId, part, code, characterSet, selector, info, 1, depth + 1, walked) == 0) return 0;
            // Steps over the arguments, 4 bytes with flag 0x0001 and 2 without, and then over a
            // matrix of 8 bytes, two scales of 4, or one scale of 2. Flags 0x0029 at byte 10 give
            // 4 + 4 + 2, so the next record is at 20, and bit 0x0020 says there is one.
            at += 4 + ((flags & 0x0001) != 0 ? 4 : 2);
            if ((flags & 0x0080) != 0)
                at += 8;
            else if ((flags & 0x0040) != 0)
                at += 4;
            else if ((flags & 0x0008) != 0)
                at += 2;
        } while ((flags & 0x0020) != 0);
    }
    // The outline is no longer needed, so it is freed before the platform is asked for metrics.
    data.reset();
    // Turned true only after the parts succeeded. While they are being walked the entry still
    // reads false, so a reference back to this glyph fails.
    if (component != 0) walked[glyph] = true;
    // Metrics are wanted only for the glyph asked for, not for its parts, and not for character
    // set 0.
    if (component != 0 || characterSet == 0) return 1;
    // For these selectors the platform is given the glyph number, for the others the character
    // code.
    const bool byGlyph = selector == 1 || (selector >= 16 && selector <= 23);
    GByteBlock* metrics = nullptr;
    (void)platformGlyphMetrics(fontId, 1, byGlyph ? glyph : code, code, metrics, 0, selector, info);
    // Success means that the platform produced a block; its contents are not used here.
    const int32_t answer = metrics != nullptr ? 1 : 0;
    delete metrics;
    return answer;
}

void GTTFontSource::addUser(uint32_t context)
{
    // A context is listed once however often it is added, so one removeUser is enough to take it
    // out.
    if (!hasUser(context)) m_users.push_back(context);
}

void GTTFontSource::removeUser(uint32_t context) { std::erase(m_users, context); }

bool GTTFontSource::hasUser(uint32_t context) const
{
    return std::find(m_users.begin(), m_users.end(), context) != m_users.end();
}

void GTTFontSource::addOwner(uint32_t context)
{
    // Follows the same rule as the users: no context is listed twice.
    if (std::find(m_owners.begin(), m_owners.end(), context) == m_owners.end()) m_owners.push_back(context);
}

void GTTFontSource::removeOwner(uint32_t context) { std::erase(m_owners, context); }

bool GTTFontSource::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || key() != other->key()) return false;
    // Equal keys do not prove the class, so the cast is tested as well.
    const auto* that = dynamic_cast<const GTTFontSource*>(other);
    if (that == nullptr) return false;
    auto sameValues = [](const PlatformValues& a, const PlatformValues& b) {
        return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
    };
    // The cheap values are compared before the caches. The version, the pool key and the code maps
    // play no part.
    if (m_locaFormat != that->m_locaFormat || !sameValues(m_platformValuesA, that->m_platformValuesA) ||
        !sameValues(m_platformValuesB, that->m_platformValuesB) || m_numGlyphsKnown != that->m_numGlyphsKnown ||
        m_numGlyphs != that->m_numGlyphs || m_descenderKnown != that->m_descenderKnown ||
        m_descender != that->m_descender || m_hMetricsKnown != that->m_hMetricsKnown ||
        m_numberOfHMetrics != that->m_numberOfHMetrics || m_vMetricsKnown != that->m_vMetricsKnown ||
        m_numOfLongVerMetrics != that->m_numOfLongVerMetrics)
        return false;
    // The same pointer covers the case where neither source has a table cache; if only one has,
    // the sources differ. The glyph caches below follow the same rule.
    const bool tables = m_tableCache.get() == that->m_tableCache.get() ||
        (m_tableCache && that->m_tableCache && m_tableCache->isEquivalent(that->m_tableCache.get()));
    if (!tables) return false;
    return m_glyphCache.get() == that->m_glyphCache.get() ||
        (m_glyphCache && that->m_glyphCache && m_glyphCache->isEquivalent(that->m_glyphCache.get()));
}

template <class Sink>
void GTTFontSource::saveFields(Sink& sink) const
{
    // restoreFields reads in exactly this order, so a change here needs the same change there and
    // a new kStoredVersion.
    sink << kStoredVersion << m_version << m_poolKey;
    putByte(sink, m_locaFormat);
    putValues(sink, m_platformValuesA);
    putValues(sink, m_platformValuesB);
    sink << m_numGlyphsKnown << m_numGlyphs << m_descenderKnown << m_descender << m_hMetricsKnown << m_numberOfHMetrics
         << m_vMetricsKnown << m_numOfLongVerMetrics;
    // Either pointer may be null, as a cache exists only after something was put in it.
    sink << static_cast<const RWCollectable*>(m_tableCache.get())
         << static_cast<const RWCollectable*>(m_glyphCache.get());
}

template <class Source>
void GTTFontSource::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    // Data of another stored version is not interpreted, and the source stays as it was.
    if (!source.good() || stored != kStoredVersion) return;
    uint32_t version = 0, poolKey = 0;
    source >> version >> poolKey;
    const uint8_t locaFormat = getByte(source);
    // Everything is read into locals first, so that a stream failing halfway does not leave a
    // mixture of old and new values.
    PlatformValues a, b;
    getValues(source, a);
    getValues(source, b);
    int32_t numGlyphsKnown = 0, descenderKnown = 0, hMetricsKnown = 0, vMetricsKnown = 0;
    uint16_t numGlyphs = 0, numberOfHMetrics = 0, numOfLongVerMetrics = 0;
    int16_t descender = 0;
    source >> numGlyphsKnown >> numGlyphs >> descenderKnown >> descender >> hMetricsKnown >> numberOfHMetrics >>
        vMetricsKnown >> numOfLongVerMetrics;
    if (!source.good()) return;
    std::unique_ptr<GTTTableCache> tables(static_cast<GTTTableCache*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isTableCache, eRestoreUse_Owned))));
    if (!source.good()) return;
    std::unique_ptr<GGlyphCache> glyphs(static_cast<GGlyphCache*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isGlyphCacheObject, eRestoreUse_Owned))));
    if (!source.good()) return;
    // From here on nothing can fail, so the new state is taken over as a whole. The moves delete
    // the caches held before.
    m_version = version;
    m_poolKey = poolKey;
    m_locaFormat = locaFormat;
    m_platformValuesA = a;
    m_platformValuesB = b;
    m_numGlyphsKnown = numGlyphsKnown;
    m_numGlyphs = numGlyphs;
    m_descenderKnown = descenderKnown;
    m_descender = descender;
    m_hMetricsKnown = hMetricsKnown;
    m_numberOfHMetrics = numberOfHMetrics;
    m_vMetricsKnown = vMetricsKnown;
    m_numOfLongVerMetrics = numOfLongVerMetrics;
    m_tableCache = std::move(tables);
    m_glyphCache = std::move(glyphs);
}

template class MPersistentClass<GTTFontSource, MPersistentObject, ClassID::GTTFontSource>;
