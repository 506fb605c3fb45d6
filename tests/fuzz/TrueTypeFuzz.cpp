/*
 * Drives a TrueType source built over the fuzz input through its lookups, metrics, downloads and
 * caches. The answers are mostly discarded, since these calls only have to cope with the bytes.
 * The round trip of the two caches is what gets checked, and a mismatch aborts the process.
 */
#include "tests/fuzz/TrueTypeFuzz.h"
#include "tests/fuzz/TrueTypeInputSource.h"

#include "engine/fonts/GGlyphCache.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/fonts/GTTTableCache.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

template <class T>
void roundTrip(const T* object)
{
    // A source may have no such cache, and then there is nothing to store.
    if (object == nullptr) return;
    std::ostringstream out;
    {
        RWbostream stream(out);
        recursiveSaveOn(object, stream);
    }
    std::istringstream in(out.str());
    RWbistream stream(in);
    std::unique_ptr<RWCollectable> read(recursiveRestoreFrom(stream));
    auto* restored = dynamic_cast<const T*>(read.get());
    // A failed restore and an object of another type both end as null after the cast, so one test
    // covers them.
    if (restored == nullptr || !restored->isEquivalent(object)) std::abort();
}

void exercise(kv::fuzz::TrueTypeInputSource& source)
{
    const int32_t kId = 1;
    (void)source.hasRequiredTables(kId);
    uint16_t glyphs = 0;
    (void)source.numGlyphs(kId, glyphs);
    int16_t value = 0;
    (void)source.descender(kId, value);
    int16_t box[4];
    (void)source.fontBox(kId, box);
    static constexpr uint16_t kCodes[] = {0, 0x20, 0x41, 0xA5, 0x100, 0x3042, 0x8140, 0xF041, 0xFFFF};
    static constexpr int32_t kSets[] = {0, 1, 3, 16, 17, 18, 20, 22, 23};
    // Nine codes by nine sets by two directions give 162 lookups, whatever the font holds.
    for (uint16_t code : kCodes)
        for (int32_t set : kSets)
            for (int32_t vertical : {0, 1})
                (void)source.glyphIndex(kId, vertical, code, set);
    const GFontInfo info;
    // At most 49 glyphs are tried. The bound is inclusive, so a font with 10 glyphs is also asked
    // for id 10, the first one past its count, and one with none is still asked for glyph 0.
    const uint16_t last = glyphs < 48 ? glyphs : 48;
    for (uint16_t glyph = 0; glyph <= last; ++glyph) {
        (void)source.downloadGlyph(kId, glyph, glyph, 16, 1, info, 0);
        (void)source.glyphOffset(kId, glyph);
        uint16_t advance = 0;
        int16_t bearing = 0;
        (void)source.horizontalMetrics(kId, glyph, advance, bearing);
        (void)source.verticalMetrics(kId, glyph, advance, bearing);
    }
    (void)source.loadDownloadTables(kId, 17);
    // This comes last so that the caches hold whatever the calls above put there.
    roundTrip(source.tableCache());
    roundTrip(source.glyphCache());
}

}  // namespace

void fuzzTrueType(const uint8_t* data, size_t size)
{
    // Each round parses the tables again and builds its own source, so the uncached round does not
    // reuse the cached one's object.
    for (int32_t caching : {1, 0}) {
        kv::fuzz::TrueTypeInputSource source(kv::fuzz::trueTypeTablesOf(data, size), caching);
        exercise(source);
    }
}
