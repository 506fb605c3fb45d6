/*
 * Exercises fonts on the host's font pool with real font files: shared bodies, glyph preparation,
 * TrueType sources, and bodies and handles on disk. A job context is a FakeJob behind a cast, and
 * the fixture's hooks turn it into a handle number and a database, and a stored number back into a
 * context. Tests that store or restore handles must first set the job's database and enrol the
 * job, and must load bodies before the handles that name them. Tests about repeated work swap in a
 * pool that counts metrics queries.
 */
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GBitmapFontImp.h"
#include "engine/fonts/GBitmapFontManager.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GObjectTable.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTTFontFile.h"
#include "engine/fonts/GTTFontImp.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/fonts/GTextString.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/host/HostTTFontSource.h"
#include "engine/raster/GByteBlock.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/graphics/StoredBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Stand-ins for job contexts: the fonts only pass them to the hooks.
struct FakeJob {
    // This number goes into a stored font handle and leads back to the job through jobs() when the
    // handle is restored.
    uint32_t handle = 0;
    // Where saving a handle puts the body and where restoring one looks for it; tests repoint it
    // to choose which database answers.
    GFontDatabase* database = nullptr;
};

// Holds plain pointers to jobs on a test's stack, so no handle may be looked up once the test body
// has returned. TearDown empties the map for the next test.
std::map<uint32_t, FakeJob*>& jobs()
{
    static std::map<uint32_t, FakeJob*> all;
    return all;
}

// Only the address passes through the cast. The result may be handed back to jobOf but never used
// as a real context.
GJobContext* contextOf(FakeJob& job) { return reinterpret_cast<GJobContext*>(&job); }
FakeJob* jobOf(GJobContext* context) { return reinterpret_cast<FakeJob*>(context); }

// Widens each byte to one code unit, so paths are expected to be ASCII; a letter of two UTF-8
// bytes would become two units.
RWWString widePath(const std::filesystem::path& path)
{
    std::u16string wide;
    for (char c : path.string())
        wide.push_back(static_cast<char16_t>(c));
    return RWWString(wide);
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = new kv::host::HostOSFactory;
        ASSERT_TRUE(GOSFactory::install(m_factory));
        // The fixture keeps no pointer to the pool; DestroyTTFilePool ends it, and a test that
        // wants another pool calls that before installing its own.
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
        GFontContextHooks& hooks = GFontContextHooks::current();
        hooks.contextHandle = [](GJobContext* context) { return jobOf(context)->handle; };
        hooks.fontDatabase = [](GJobContext* context) { return jobOf(context)->database; };
        hooks.lookupContext = [](uint32_t handle) -> GJobContext* {
            auto found = jobs().find(handle);
            // A number that was not enrolled gives a null context instead of a new map entry,
            // which indexing with [] would have made.
            return found != jobs().end() ? contextOf(*found->second) : nullptr;
        };
    }
    void TearDown() override
    {
        // The hooks are global, so they go back to their defaults before the next test. The steps
        // undo SetUp in reverse, with the factory last.
        GFontContextHooks::current() = GFontContextHooks {};
        jobs().clear();
        DestroyTTFilePool();
        delete m_factory;
    }

    GFontRequest request(int32_t fontId, FakeJob* job = nullptr) const
    {
        GFontRequest r = kv::test::testFontRequest(fontId);
        r.owner = job != nullptr ? contextOf(*job) : nullptr;
        return r;
    }
    void enrol(FakeJob& job) { jobs()[job.handle] = &job; }
    std::filesystem::path path(const char* name) const { return m_root.path() / name; }

    kv::test::TempStateRoot m_root;
    kv::host::HostOSFactory* m_factory = nullptr;
};

TEST_F(FontTest, CopiesShareTheBodyUntilTheLastGoes)
{
    auto first = std::make_unique<GBitmapFont>(request(kv::test::dejaVuId()));
    GFontImp* body = first->body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->useCount(), 1);
    // Copying a handle makes no new body; it adds a use to the one that exists.
    auto second = std::make_unique<GBitmapFont>(*first);
    EXPECT_EQ(second->body(), body);
    EXPECT_EQ(body->useCount(), 2);
    EXPECT_EQ(second->emSize(), 20);
    first.reset();
    // The first handle gave back one use of two, so the body lives on and the raw pointer is still
    // valid here.
    EXPECT_EQ(body->useCount(), 1);
    EXPECT_EQ(second->fontKind(), 1);
}

TEST_F(FontTest, KeysOfNewBodiesAreConsecutiveAndFinalVersionStays)
{
    GBitmapFont a(request(kv::test::dejaVuId()));
    GBitmapFont b(request(kv::test::dejaVuId()));
    // The counter is shared by all bodies, so the difference of 1 holds only because nothing else
    // makes a body between the two.
    EXPECT_EQ(b.body()->databaseKey(), a.body()->databaseKey() + 1);
    a.body()->setFontVersion(GFontImp::kFinalVersion);
    // Bumping leaves a body at kFinalVersion where it is, whereas any other change of the version
    // would show in the comparison below.
    a.body()->bumpVersion();
    EXPECT_EQ(a.body()->fontVersion(), GFontImp::kFinalVersion);
}

TEST_F(FontTest, GlyphRangeFillsTheStoreAndRaisesTheVersion)
{
    GBitmapFont font(request(kv::test::dejaVuId()));
    // For this character set range 2 brings no glyphs and still counts as a success; range 1 is
    // the one that fills the store.
    EXPECT_EQ(font.prepareGlyphRange(2, 16), 1);
    auto* body = static_cast<GBitmapFontImp*>(font.body());
    EXPECT_EQ(body->glyphStore()->glyphCount(), 0u);
    EXPECT_EQ(font.prepareGlyphRange(1, 16), 1);
    EXPECT_EQ(body->glyphStore()->glyphCount(), 224u);
    // Each glyph that is new to the store raises the version by one, so a fresh body goes from 0
    // to 224.
    EXPECT_EQ(body->fontVersion(), 224u);
    // Caching a code again leaves the version.
    EXPECT_EQ(body->cacheGlyph('A', 16), 1);
    EXPECT_EQ(body->fontVersion(), 224u);
    GGlyphCell cell;
    GByteBlock* image = nullptr;
    EXPECT_GT(font.glyphBitmap('A', 0, cell, image), 0u);
    // The block object is the caller's to delete, even though it answers 0 to owned().
    std::unique_ptr<GByteBlock> block(image);
    EXPECT_EQ(block->owned(), 0);
    // The width is a multiple of 32, so it is the width of a stored row and not of the ink.
    EXPECT_EQ(cell.width % 32, 0);
    EXPECT_EQ(font.glyphCell('A', cell), 1);
}

TEST_F(FontTest, MoreWeightAskedForGivesEmboldenedGlyphs)
{
    GFontRequest plain = request(kv::test::dejaVuId());
    GFontRequest bold = plain;
    bold.rendition.requestedWeight = 700;
    GBitmapFont thin(plain);
    GBitmapFont thick(bold);
    GGlyphCell thinCell, thickCell;
    GByteBlock* image = nullptr;
    ASSERT_GT(thin.glyphBitmap('l', 0, thinCell, image), 0u);
    // Each call hands out a new block, so the first must be deleted before the pointer is used
    // again.
    delete image;
    ASSERT_GT(thick.glyphBitmap('l', 0, thickCell, image), 0u);
    delete image;
    // An em of 20 gives offsets of 1: one row more, one more column inked.
    EXPECT_EQ(thickCell.height, thinCell.height + 1);
    // The width is not compared: it goes in steps of 32, so one more inked column need not show in
    // it.
    EXPECT_EQ(thickCell.y, thinCell.y + 1);
}

TEST_F(FontTest, AdoptingAGlyphStoreLeavesTheGiverWithout)
{
    GBitmapFont giver(request(kv::test::dejaVuId()));
    GBitmapFont taker(request(kv::test::dejaVuId()));
    auto* from = static_cast<GBitmapFontImp*>(giver.body());
    auto* to = static_cast<GBitmapFontImp*>(taker.body());
    // Taken before the move, because the giver's own pointer is null afterwards.
    GBitmapFontManager* store = from->glyphStore();
    to->adoptGlyphStore(*from);
    EXPECT_EQ(from->glyphStore(), nullptr);
    // The same object has changed hands, with its glyphs; nothing was copied, and one body holds
    // it at any time.
    EXPECT_EQ(to->glyphStore(), store);
}

TEST_F(FontTest, TrueTypeBodiesOfOneFontShareTheSource)
{
    const int32_t id = kv::test::dejaVuId();
    GTTFont first(request(id));
    GTTFont second(request(id));
    auto* a = static_cast<GTTFontImp*>(first.body());
    auto* b = static_cast<GTTFontImp*>(second.body());
    ASSERT_NE(a->fontFile(), nullptr);
    EXPECT_EQ(a->fontFile()->source(), b->fontFile()->source());
    // Two bodies account for two uses through their font files, so the source has one further
    // holder.
    EXPECT_EQ(a->fontFile()->source()->useCount(), 3);
    EXPECT_EQ(first.hasFontData(), 1);
    EXPECT_EQ(first.fontKind(), 3);
    const uint16_t glyph = first.glyphIndex('A', 16);
    GByteBlock* block = nullptr;
    ASSERT_GT(first.glyphData(1, glyph, block), 0u);
    delete block;
    // The glyph was prepared through the first body only. The second finds it because the cache
    // belongs to the shared source, and it gets a block of its own to delete.
    EXPECT_EQ(b->fontFile()->cachedGlyphData(glyph, block), 1);
    delete block;
}

// The host's metrics answer for the glyph a selector names, or for the
// code's glyph: a code used to be taken for a glyph index, so the euro of
// DejaVu Sans answered nothing and a code of the shifted font another
// glyph's advance.
TEST_F(FontTest, HostMetricsFindTheGlyphOfACodeUnlessTheSelectorNamesAGlyph)
{
    // shifted.ttf: code c is glyph 0x7F - c, which advances 400 + 4 x 0x7F - c.
    const int32_t shifted = kv::test::generatedFontId("shifted.ttf");
    const int32_t dejaVu = kv::test::dejaVuId();
    // With selectors 0 and 2 the glyph column holds a code, with 1, 16 and 23 a glyph index. Code
    // A is 65, so its glyph is 127 - 65 = 62 and the advance 400 + 4 x 62 = 648, the same as when
    // glyph 62 is named directly. A code the font lacks gives glyph 0 and so 400.
    const struct {
        const char* name;
        int32_t fontId;
        uint32_t glyph;
        uint32_t code;
        int32_t selector;
        int advance;  // -1: no answer
    } cases[] = {
        {"code A, selector 0", shifted, 'A', 'A', 0, 400 + 4 * (0x7F - 'A')},
        {"code ~, selector 2", shifted, '~', '~', 2, 404},
        {"code the font lacks: the missing glyph", shifted, 0x3B1, 0x3B1, 0, 400},
        {"glyph 62, selector 1", shifted, 62, 'A', 1, 400 + 4 * 62},
        {"glyph 62, selector 16", shifted, 62, 'x', 16, 400 + 4 * 62},
        {"glyph 5, selector 23", shifted, 5, 'x', 23, 420},
        {"glyph past the font, selector 1", shifted, 300, 'A', 1, -1},
        {"the euro of DejaVu Sans, selector 0", dejaVu, 0x20AC, 0x20AC, 0, 1303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::host::HostTTFontSource source(static_cast<uint32_t>(c.fontId));
        GFontInfo info;
        info.characterSet = 16;
        GByteBlock* block = nullptr;
        const int32_t answer = source.platformGlyphMetrics(c.fontId, 1, c.glyph, c.code, block, 0, c.selector, info);
        const std::unique_ptr<GByteBlock> metrics(block);
        // No answer means both a zero result and a null block, so there are no bytes to look at.
        if (c.advance < 0) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(metrics, nullptr);
            continue;
        }
        ASSERT_NE(answer, 0);
        ASSERT_NE(metrics, nullptr);
        ASSERT_EQ(metrics->size(), 4u);
        // The advance comes first, high byte first: 648 is 0x0288, stored as 02 88.
        EXPECT_EQ(metrics->data()[0] << 8 | metrics->data()[1], c.advance);
    }
}

// A pool of host sources that count the metrics queries, the last step of
// preparing a glyph.
class CountingPool final : public kv::host::HostTTFilePool {
public:
    // Refers to the pool's counter and failing set instead of copying them, so a source must not
    // be used after its pool is gone, and a change to the set also reaches sources already open.
    class Source final : public kv::host::HostTTFontSource {
    public:
        Source(uint32_t key, int& queries, const std::set<uint32_t>& failing)
            : HostTTFontSource(key), m_queries(queries), m_failing(failing)
        { }
        int32_t platformGlyphMetrics(int32_t fontId, int32_t cacheFlag, uint32_t glyph, uint32_t code,
            GByteBlock*& block, int32_t first, int32_t second, GFontInfo info) override
        {
            // Counted before the failure check, so a query that fails counts as well; the test of
            // repeated tries relies on that.
            ++m_queries;
            if (m_failing.count(code) != 0) {
                block = nullptr;
                return 0;
            }
            return HostTTFontSource::platformGlyphMetrics(fontId, cacheFlag, glyph, code, block, first, second, info);
        }

    private:
        int& m_queries;
        const std::set<uint32_t>& m_failing;
    };

    GTTFontFile* openSource(int32_t fontId) override
    {
        const auto key = static_cast<uint32_t>(fontId);
        // A source already in the pool gets another font file instead of being opened again. It is
        // released only after the file has been made on it, so it stays in use throughout.
        if (GTTFontSource* pooled = find(key, 0)) {
            GTTFontFile* file = newFontFile(pooled);
            (void)releaseSource(pooled);
            return file;
        }
        // First opening of this font: the pool gets a record for the key before the source is
        // added.
        auto* source = new Source(key, queries, failing);
        addRecord(std::make_unique<GTTPoolRecord>(key));
        GTTFontFile* file = newFontFile(source);
        (void)add(source);
        return file;
    }

    // The total over all sources of this pool.
    int queries = 0;
    std::set<uint32_t> failing;  // codes whose metrics the platform cannot give
};

GTextString wideText(std::u16string_view text)
{
    // char16_t and uint16_t are distinct types, so the codes are copied instead of casting the
    // pointer.
    const std::vector<uint16_t> codes(text.begin(), text.end());
    return GTextString(new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(codes.size()), codes.data()),
        static_cast<uint16_t>(codes.size()), 2, 16);
}

TEST_F(FontTest, ABodyPreparesEachCodeOnceWhileTheSourceStaysAsItLeftIt)
{
    // The pool is swapped before the font is made, because a TrueType body has its source from the
    // start and would keep the other pool's.
    DestroyTTFilePool();
    auto* pool = new CountingPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    const int32_t id = kv::test::dejaVuId();
    GTTFont font(request(id));
    const GTextString text = wideText(u"abca");
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 1);
    // The text has four codes but only three different ones; the second 'a' costs nothing, even
    // within one call.
    EXPECT_EQ(pool->queries, 3);
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 1);
    EXPECT_EQ(font.prepareTextGlyphs(wideText(u"cab"), 2), 1);
    // Neither the same text nor its codes in another order asks the platform again.
    EXPECT_EQ(pool->queries, 3);
    EXPECT_EQ(font.prepareTextGlyphs(wideText(u"abd"), 2), 1);
    // Of "abd" only 'd' is new, so 3 becomes 4.
    EXPECT_EQ(pool->queries, 4);

    // Another body on the same source grows its caches: every code is
    // prepared again, once, and answers as before.
    GTTFont other(request(id));
    EXPECT_EQ(other.prepareTextGlyphs(wideText(u"e"), 2), 1);
    // The query for 'e' changes the shared source behind the first font's back.
    EXPECT_EQ(pool->queries, 5);
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 1);
    // The first font can no longer rely on what it noted, so a, b and c are asked for again: 5 + 3
    // = 8. The call after this one adds nothing, as the source is again as this body left it.
    EXPECT_EQ(pool->queries, 8);
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 1);
    EXPECT_EQ(pool->queries, 8);
    GByteBlock* block = nullptr;
    EXPECT_EQ(static_cast<GTTFontImp*>(font.body())->fontFile()->cachedGlyphData(font.glyphIndex('a', 16), block), 1);
    delete block;
}

// A code the body has not prepared is found wherever it stands in a long
// text: at the start, inside a round of eight, among the last codes, or
// above every code prepared before.
TEST_F(FontTest, ABodyFindsANewCodeAnywhereInALongText)
{
    DestroyTTFilePool();
    auto* pool = new CountingPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    GTTFont font(request(kv::test::dejaVuId()));
    // Eleven codes make one round of eight and three left over, so the positions below fall on
    // both sides of that border.
    const std::u16string known = u"abcdefghijk";
    EXPECT_EQ(font.prepareTextGlyphs(wideText(known), 2), 1);
    EXPECT_EQ(pool->queries, 11);
    // The cases share one font and build on each other: U+0416 becomes the highest code prepared,
    // and U+03C9 and U+0100 after it are new codes below that mark.
    const struct {
        size_t at;
        char16_t code;
    } cases[] = {{0, u'L'}, {2, u'M'}, {4, u'N'}, {7, u'O'}, {9, u'P'}, {10, u'Q'},
        // Past the codes the body has prepared so far, then below the highest.
        {3, u'\u0416'}, {8, u'\u03C9'}, {6, u'\u0100'}};
    int queries = pool->queries;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::u16string text = known;
        text[c.at] = c.code;
        EXPECT_EQ(font.prepareTextGlyphs(wideText(text), 2), 1);
        // Each text differs from the known one in a single new code, so it costs exactly one
        // query, and none when repeated.
        EXPECT_EQ(pool->queries, ++queries);
        EXPECT_EQ(font.prepareTextGlyphs(wideText(text), 2), 1);
        EXPECT_EQ(pool->queries, queries);
    }
}

// Codes are prepared once whatever the layout of the text that brings them:
// bytes, words, or a block shorter than the text (whose missing codes are 0).
TEST_F(FontTest, ABodyPreparesTheCodesOfTextsOfAnyLayout)
{
    DestroyTTFilePool();
    auto* pool = new CountingPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    GTTFont font(request(kv::test::dejaVuId()));
    const uint8_t bytes[] = {'a', 'b'};
    const uint16_t words[] = {'b', 'c'};
    // The counts run on from case to case. Bytes a and b make 2; the words add only c, for 3; the
    // same bytes add nothing. The short block gives b and two missing codes, which are 0, so one
    // new code makes 4. A text without a block is all zeros and adds nothing.
    const struct {
        const char* name;
        GTextString text;
        int queries;  // in all, after the text
    } cases[] = {
        {"bytes", GTextString(new GElementBlock(GElementBlock::eWidth_Byte, 2, bytes), 2, 1, 16), 2},
        {"words", GTextString(new GElementBlock(GElementBlock::eWidth_Word, 2, words), 2, 2, 16), 3},
        {"the same codes as bytes", GTextString(new GElementBlock(GElementBlock::eWidth_Byte, 2, bytes), 2, 1, 16), 3},
        {"a block shorter than the text",
            GTextString(new GElementBlock(GElementBlock::eWidth_Word, 1, words), 3, 2, 16), 4},
        {"no block", GTextString(nullptr, 2, 2, 16), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(font.prepareTextGlyphs(c.text, 2), 1);
        EXPECT_EQ(pool->queries, c.queries);
    }
}

TEST_F(FontTest, TrueTypeRangeGoesOnPastFailures)
{
    DestroyTTFilePool();
    auto* pool = new CountingPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    pool->failing = {0x60, 0x61};
    GTTFont font(request(kv::test::generatedFontId("symbol.ttf")));
    auto* imp = static_cast<GTTFontImp*>(font.body());
    // Neither failing code belongs to range 1, so it succeeds.
    EXPECT_EQ(font.prepareGlyphRange(1, 3), 1);
    // The platform has no metrics for 0x60 and 0x61, yet the walk goes on
    // and prepares the glyphs of the later codes.
    EXPECT_EQ(font.prepareGlyphRange(2, 3), 0);
    // The answer of 0 reports the failed codes and does not undo the rest: the tables are loaded
    // all the same.
    EXPECT_EQ(imp->fontFile()->source()->downloadTablesLoaded(), 1);
    GByteBlock* block = nullptr;
    EXPECT_EQ(imp->fontFile()->cachedGlyphData(font.glyphIndex(0x7E, 3), block), 1);
    delete block;
}

TEST_F(FontTest, CodesAFontCannotPrepareAreTriedAgain)
{
    DestroyTTFilePool();
    auto* pool = new CountingPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    pool->failing = {'p'};
    GTTFont font(request(kv::test::generatedFontId("symbol.ttf")));
    // The platform has no metrics for 'p'.
    const GTextString text = wideText(u"Ap");
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 0);
    const int first = pool->queries;
    EXPECT_EQ(font.prepareTextGlyphs(text, 2), 0);
    // 'A' was prepared on the first try and costs nothing now. 'p' failed, was not noted as
    // prepared, and is asked for once more.
    EXPECT_EQ(pool->queries, first + 1);
}

TEST_F(FontTest, VerticalFaceAnswersSubstitutes)
{
    GFontRequest r = request(kv::test::generatedFontId("vertical.ttf"));
    GTTFont plain(r);
    r.info.isVertical = 1;
    GTTFont vertical(r);
    // In this test font the vertical substitute of 'A' is the glyph right after it, so a
    // difference of 1 shows that the substitution took place.
    EXPECT_EQ(vertical.glyphIndex('A', 16), plain.glyphIndex('A', 16) + 1);
}

TEST_F(FontTest, TwoHandlesOfOneBodyTravelThroughADatabaseFile)
{
    FakeJob job {11};
    GFontDatabase written(contextOf(job));
    // The database knows its job and the job its database: storing a handle reaches the database
    // through the hook, not through an argument.
    job.database = &written;
    enrol(job);
    const std::string page = path("page").string();
    uint32_t key = 0;
    {
        // The handles live in an inner block so that their uses are gone before the third save.
        GTTFont first(request(kv::test::dejaVuId(), &job));
        GTTFont second(first);
        (void)first.glyphIndex('A', 16);
        // Kept as a number because the handles and the body are gone by the time it is compared.
        key = first.body()->databaseKey();
        {
            RWFile out(page.c_str(), "wb");
            recursiveSaveOn(&first, out);
            recursiveSaveOn(&second, out);
            ASSERT_TRUE(out.good());
        }
        // Storing a handle also puts its body into the job's database; the second handle has the
        // same body and adds no entry.
        EXPECT_EQ(written.count(), 1u);
        // Two handles and the database.
        EXPECT_EQ(first.body()->useCount(), 3);
        ASSERT_EQ(written.saveToFile(widePath(path("fonts1"))), 1);
        // The save clears the mark that storing a handle had set. That is why the next file gets
        // no body, although the database still holds one.
        EXPECT_EQ(first.body()->saveMark(), 0);
        // Nothing written since: the next file holds no body.
        ASSERT_EQ(written.saveToFile(widePath(path("fonts2"))), 1);
    }
    // The handles are gone: the next save's cleanup drops the body that only
    // the database holds.
    ASSERT_EQ(written.saveToFile(widePath(path("fonts3"))), 1);
    // The third save found the database as the only user of the body and let it go.
    EXPECT_EQ(written.count(), 0u);

    // Read back: the database gets the body first, then the page's handles.
    GFontDatabase read(contextOf(job));
    job.database = &read;
    ASSERT_EQ(read.loadFromFile(widePath(path("fonts1"))), 1);
    ASSERT_EQ(read.count(), 1u);
    // A restored handle looks its body up by key in the job's current database. Read before the
    // load, it would come back with a null body.
    RWFile in(page.c_str(), "rb");
    std::unique_ptr<RWCollectable> one(recursiveRestoreFrom(in));
    std::unique_ptr<RWCollectable> two(recursiveRestoreFrom(in));
    auto* first = dynamic_cast<GTTFont*>(one.get());
    auto* second = dynamic_cast<GTTFont*>(two.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->body(), nullptr);
    // Two stored handles lead to one body again and not to two equal ones.
    EXPECT_EQ(first->body(), second->body());
    EXPECT_EQ(first->body()->databaseKey(), key);
    // The database holds one use and each restored handle another.
    EXPECT_EQ(first->body()->useCount(), 3);
    EXPECT_EQ(first->owner(), contextOf(job));
    EXPECT_EQ(first->glyphIndex('A', 16), 36);
    one.reset();
    EXPECT_EQ(second->body()->useCount(), 2);

    GFontDatabase empty(contextOf(job));
    job.database = &empty;
    ASSERT_EQ(empty.loadFromFile(widePath(path("fonts2"))), 1);
    EXPECT_EQ(empty.count(), 0u);
    two.reset();
    // The databases are destroyed before the job, which was declared first, so its pointer is
    // cleared while they still exist.
    job.database = nullptr;
}

TEST_F(FontTest, AHandleIsItsContextKeyAndVersionAndJoinsTheDatabaseOnce)
{
    using kv::test::u32;
    FakeJob job {61};
    GFontDatabase database(contextOf(job));
    job.database = &database;
    enrol(job);
    GBitmapFont font(request(kv::test::dejaVuId(), &job));
    GFontImp* body = font.body();
    body->setFontVersion(5);
    // The handle's part: version word, context handle, key, version; then the
    // bitmap handle's own version word.
    const std::string fields = u32(1) + u32(61) + u32(body->databaseKey()) + u32(5) + u32(1);
    const std::string once = kv::test::savedGuts(font);
    const std::string twice = kv::test::savedGuts(font);
    ASSERT_GE(once.size(), fields.size());
    EXPECT_EQ(kv::test::hex(once.substr(once.size() - fields.size())), kv::test::hex(fields));
    EXPECT_EQ(twice, once);
    // Saved twice, yet the mark is 1, the database has one body and took one use: storing a body
    // that is already there adds nothing.
    EXPECT_EQ(body->saveMark(), 1);
    EXPECT_EQ(database.count(), 1u);
    EXPECT_EQ(body->useCount(), 2);

    // A stored minimum version above the body's finds nothing; one at or
    // below it finds the body and adds a use.
    const struct {
        uint32_t minimum;
        bool found;
    } cases[] = {{6, false}, {5, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        std::string bytes = once;
        // The last eight bytes are the handle's version and the bitmap handle's own word, so this
        // replaces the version alone.
        bytes.replace(bytes.size() - 8, 4, u32(c.minimum));
        GBitmapFont back;
        kv::test::restoreGutsFrom(back, bytes);
        EXPECT_EQ(back.owner(), contextOf(job));
        // The owner is restored in each case; only the body depends on the version.
        EXPECT_EQ(back.body(), c.found ? body : nullptr);
        // The restored handle lives for one pass and then gives its use back, so each case starts
        // from two, the font's and the database's.
        EXPECT_EQ(body->useCount(), c.found ? 3 : 2);
    }
    EXPECT_EQ(body->useCount(), 2);
    job.database = nullptr;
}

TEST_F(FontTest, ClearDeletesEveryFileWritten)
{
    FakeJob job {21};
    GFontDatabase database(contextOf(job));
    job.database = &database;
    enrol(job);
    ASSERT_EQ(database.saveToFile(widePath(path("a"))), 1);
    ASSERT_EQ(database.saveToFile(widePath(path("b"))), 1);
    // The directory does not exist, so this save fails, and clear() below still has to remove the
    // two files that were written.
    EXPECT_EQ(database.saveToFile(widePath(path("missing") / "c")), 0);
    // Checked beforehand, since a file that was never there would also be absent after the clear.
    ASSERT_TRUE(std::filesystem::exists(path("a")));
    database.clear();
    EXPECT_FALSE(std::filesystem::exists(path("a")));
    EXPECT_FALSE(std::filesystem::exists(path("b")));
}

TEST_F(FontTest, SameFileIsReadOnceUntilAReadFails)
{
    FakeJob job {31};
    GFontDatabase database(contextOf(job));
    job.database = &database;
    enrol(job);
    ASSERT_EQ(database.saveToFile(widePath(path("f"))), 1);
    ASSERT_EQ(database.saveToFile(widePath(path("h"))), 1);
    ASSERT_EQ(database.loadFromFile(widePath(path("f"))), 1);
    // The name stays while the content is cut to two bytes, so an answer of 1 from now on means
    // that the file was not read.
    std::filesystem::resize_file(path("f"), 2);                // now damaged
    EXPECT_EQ(database.loadFromFile(widePath(path("f"))), 1);  // not read again
    EXPECT_EQ(database.loadFromFile(widePath(path("missing"))), 0);
    EXPECT_EQ(database.loadFromFile(widePath(path("f"))), 1);  // a file not opened changes nothing
    ASSERT_EQ(database.loadFromFile(widePath(path("h"))), 1);
    // Loading the other file replaced the remembered name, so this one is opened again and its
    // damage is noticed.
    EXPECT_EQ(database.loadFromFile(widePath(path("f"))), 0);
    // A failed read forgets the name, so the next load of the same file reads it again instead of
    // answering from memory.
    EXPECT_TRUE(database.loadedFile().str().empty());
    EXPECT_EQ(database.loadFromFile(widePath(path("f"))), 0);  // read again
}

TEST_F(FontTest, OlderStoredBodyKeepsTheDatabasesBody)
{
    FakeJob job {41};
    GFontDatabase database(contextOf(job));
    job.database = &database;
    enrol(job);
    GBitmapFont font(request(kv::test::dejaVuId(), &job));
    {
        RWFile out(path("page").string().c_str(), "wb");
        recursiveSaveOn(&font, out);
    }
    // This file holds the body before any glyph was prepared.
    ASSERT_EQ(database.saveToFile(widePath(path("old"))), 1);
    // The body gains glyphs and is written again; then the older file is read.
    ASSERT_EQ(font.prepareGlyphRange(1, 16), 1);
    GFontImp* body = font.body();
    // The stored body has the same key and a lower version. The load succeeds and leaves the
    // database's body in place; replacing it would lose the glyphs just prepared.
    ASSERT_EQ(database.loadFromFile(widePath(path("old"))), 1);
    // A successful find adds a use for the caller, which is dropped at once so that the count at
    // the end is right.
    GFontImp* found = database.find(body->databaseKey(), 0);
    ASSERT_EQ(found, body);
    (void)found->dropUse();
    EXPECT_EQ(body->fontVersion(), 224u);
    // The minimum of 225 is one above the body's 224, so nothing is found and no use is added.
    EXPECT_EQ(database.find(body->databaseKey(), 225), nullptr);
    EXPECT_EQ(database.release(body->databaseKey()), 1);
    // The database has given back its use and only the font's handle is left.
    EXPECT_EQ(body->useCount(), 1);
}

// A page spool keeps the job's bodies in the table and writes them all into
// each file; the content stamp tells whether a file written now would hold
// anything the last one lacks.
TEST_F(FontTest, SavingAllKeepsEveryBodyAndTheStampFollowsWhatAFileWouldHold)
{
    FakeJob job {71};
    GFontDatabase written(contextOf(job));
    job.database = &written;
    enrol(job);
    GBitmapFont bitmap(request(kv::test::dejaVuId(), &job));
    GTTFont outline(request(kv::test::dejaVuId(), &job));
    (void)outline.glyphIndex('A', 16);
    // The page is never read back here. Storing handles into it is what brings their bodies into
    // the database.
    RWFile page(path("page").string().c_str(), "wb");
    recursiveSaveOn(&bitmap, page);
    const std::vector<uint32_t> first = written.contentStamp();
    ASSERT_EQ(written.saveAllToFile(widePath(path("fonts1"))), 1);
    // Unlike saveToFile, this leaves the body in the table and the stamp as it was, so the same
    // body goes into the next file too.
    EXPECT_EQ(written.count(), 1u);
    EXPECT_EQ(written.contentStamp(), first);

    // The same font stored again changes nothing; glyphs prepared do.
    recursiveSaveOn(&bitmap, page);
    EXPECT_EQ(written.contentStamp(), first);
    ASSERT_EQ(bitmap.prepareGlyphRange(1, 16), 1);
    const std::vector<uint32_t> grown = written.contentStamp();
    EXPECT_NE(grown, first);
    // A second font is one body more; its source growing changes the stamp.
    recursiveSaveOn(&outline, page);
    const std::vector<uint32_t> both = written.contentStamp();
    // The second body alone changes the stamp, before any more of its glyphs are prepared.
    EXPECT_NE(both, grown);
    // A TrueType body's glyphs go into its source, which has a version of its own. The stamp has
    // to follow that one too, or a file could miss new glyphs.
    const uint32_t sourceBefore = outline.body()->sourceVersion();
    ASSERT_EQ(outline.prepareGlyphRange(1, 16), 1);
    ASSERT_GT(outline.body()->sourceVersion(), sourceBefore);
    EXPECT_NE(written.contentStamp(), both);
    ASSERT_EQ(written.saveAllToFile(widePath(path("fonts2"))), 1);
    EXPECT_EQ(written.count(), 2u);

    // The later file holds the font stored before the first file too, at its
    // grown version; the first holds only what was there then.
    const struct {
        const char* file;
        uint32_t bodies;
        uint32_t bitmapVersion;
    } cases[] = {{"fonts2", 2, bitmap.body()->fontVersion()}, {"fonts1", 1, 0}};
    // Each file is read into a new database, so the counts show what that file holds. The version
    // is the minimum passed to find: the grown one for the later file, and 0, which accepts any
    // version, for the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        GFontDatabase read(contextOf(job));
        job.database = &read;
        ASSERT_EQ(read.loadFromFile(widePath(path(c.file))), 1);
        EXPECT_EQ(read.count(), c.bodies);
        GFontImp* found = read.find(bitmap.body()->databaseKey(), c.bitmapVersion);
        ASSERT_NE(found, nullptr);
        (void)found->dropUse();
        // The outline font joined the database after the first file was written, so only the later
        // file has it.
        EXPECT_EQ(read.contains(outline.body()->databaseKey()), c.bodies == 2);
    }
    // The last database read into has gone with its pass of the loop, so the job must not keep
    // pointing at it.
    job.database = nullptr;
}

TEST_F(FontTest, FontMovedBetweenRegistriesChangesOwner)
{
    FakeJob first {51};
    FakeJob second {52};
    enrol(first);
    enrol(second);
    // The tables carry the same numbers as the two jobs, which is how a font that changes tables
    // can find its new owner through the lookup hook.
    GObjectTable from(51);
    GObjectTable to(52);
    auto* font = new GBitmapFont(request(kv::test::dejaVuId(), &first));
    (void)font->setUserValue16(5);
    from.addToB(1, font);
    // Joining the table resets the user value that was set to 5 just before.
    EXPECT_EQ(font->userValue16(), 0);
    from.moveAllTo(to);
    EXPECT_EQ(to.containsInB(1), 1);
    EXPECT_EQ(font->owner(), contextOf(second));
    // The move keeps the font id, whereas removal from the table clears it, as the next test
    // shows.
    EXPECT_NE(font->fontId(), 0);
    EXPECT_EQ(to.removeFromB(1), 1);
}

TEST_F(FontTest, RemovingFromTheSecondTableClearsTheFontId)
{
    GObjectTable table(0);
    // The handle keeps the font alive past its removal, so that the font id can still be read.
    auto font = MHandle<GBitmapFont>(new GBitmapFont(request(kv::test::dejaVuId())));
    table.addToB(3, font.get());
    EXPECT_EQ(table.removeFromB(3), 1);
    EXPECT_EQ(font->fontId(), 0);
}

}  // namespace

// Jobs on several threads make fonts at once; each font body gets a key of
// its own whether or not the host made the font database's lock.
TEST(FontDatabaseKeyTest, KeysMadeOnManyThreadsAtOnceAreAllDifferent)
{
    constexpr int kThreads = 4;
    constexpr int kKeys = 20000;
    // Sized before the threads start and not resized later. Each thread appends to its own inner
    // list, so the lists need no lock and the key counter is the only thing shared.
    std::vector<std::vector<uint32_t>> made(kThreads);
    std::vector<std::thread> threads;
    // The lists are captured by reference and the index by value, because the loop goes on
    // changing t while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int k = 0; k < kKeys; ++k)
                made[t].push_back(GFontDatabase::nextKey());
        });
    // The lists may be read only after all threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> keys;
    for (const auto& list : made)
        keys.insert(list.begin(), list.end());
    // A set drops duplicates, so it reaches 4 x 20000 = 80000 only if no key was given out twice.
    EXPECT_EQ(keys.size(), size_t(kThreads) * kKeys);
}
