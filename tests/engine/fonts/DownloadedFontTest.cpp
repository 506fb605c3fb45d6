/*
 * Checks the bookkeeping of fonts downloaded to a printer: who owns a record, when it dies and how
 * its printer memory is given back. Handles share a counted record; one handle can be attached to
 * a font's body and others kept in a list, and the last one to go deletes the record. Sizes added
 * through a handle are reserved in the generator's font memory, and releasing or evicting the font
 * returns them. The probe classes stand where a real generator would derive its own, and a global
 * count of living records shows leaks and early deletions.
 */
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDownloadedFont.h"
#include "engine/fonts/GDownloadedFontList.h"
#include "engine/fonts/GDownloadedFontRef.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/pdl/GPdlGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A generator that only notes the fonts it is asked to remove.
class RemovalGenerator : public GPdlGenerator {
public:
    RemovalGenerator* newSpecies() const override { return new RemovalGenerator; }
    RemovalGenerator* copy() const override { return new RemovalGenerator(*this); }
    // Copies the name, so the log stays valid after the record that held it has gone.
    void removeFont(const RWCString& printerName) override { removed.emplace_back(printerName.data()); }
    uint16_t setPenPattern(GRasterPaint*) override { return 0; }
    uint16_t setPenColor(GColorPaint*) override { return 0; }
    uint16_t setBrushPattern(GRasterPaint*) override { return 0; }
    uint16_t setBrushColor(GColorPaint*) override { return 0; }

    std::vector<std::string> removed;
};

// Global because the records are made and deleted out of the tests' sight, inside handles, fonts
// and lists.
int gRecordsAlive = 0;

// A generator's own record, handle and list, as each generator derives them.
class ProbeRecord : public GDownloadedFont {
public:
    explicit ProbeRecord(GPdlGenerator* generator) : GDownloadedFont(generator) { ++gRecordsAlive; }
    ~ProbeRecord() override { --gRecordsAlive; }
};

// Built from a generator it makes a new record; copied, it shares the record of the original. The
// default kind 2 is a font that is removed from the printer on release, unlike kind 1.
class ProbeRef : public GDownloadedFontRef {
public:
    // A new record for the generator.
    explicit ProbeRef(GPdlGenerator* generator, int32_t kind = 2, const char* name = "1BMFace")
        : GDownloadedFontRef(new ProbeRecord(generator))
    {
        (void)setKind(kind);
        setName(name);
    }
    ProbeRef(const ProbeRef& other) = default;
    // The copy is one more handle on the same record, and the caller owns it.
    GDownloadedFontRef* clone() const override { return new ProbeRef(*this); }
};

// Matches by face name alone.
class ProbeList : public GDownloadedFontList {
public:
    // Returns a clone that the caller has to delete, or null. The first node that matches wins,
    // and a font without a face name matches nothing.
    GDownloadedFontRef* findMatching(GFont& font) override
    {
        for (const Node* node = first(); node != nullptr; node = node->next)
            if (font.faceName() != nullptr && node->info.faceName == *font.faceName()) return node->handle->clone();
        return nullptr;
    }
};

// Everything but the face is fixed, so two requests for the same face describe the same font,
// while the fonts built from them are still separate.
GFontRequest faceRequest(const char* face)
{
    GFontRequest request;
    request.fontId = 7;
    request.info.emSize = 20;
    request.info.faceName = face;
    return request;
}

class DownloadedFontTest : public ::testing::Test {
protected:
    void SetUp() override { gRecordsAlive = 0; }
    // Runs after the locals of the test body are gone, so a record that is still alive has lost
    // its owner. The generator is a member and outlives the handles that point to it.
    void TearDown() override { EXPECT_EQ(gRecordsAlive, 0) << "a download record leaked"; }

    RemovalGenerator m_generator;
};

TEST_F(DownloadedFontTest, ANewRecordIsNewWithoutPrinterIdAndEmpty)
{
    // Built directly and not through a handle, hence no references. It ends with the scope, and no
    // handle may be made for it, since the last handle would delete it.
    ProbeRecord record(&m_generator);
    EXPECT_EQ(record.isNew(), 1);
    EXPECT_EQ(record.printerId(), -1);
    EXPECT_EQ(record.size(), 0);
    EXPECT_EQ(record.glyphCount(), 0);
    EXPECT_EQ(record.useStamp(), 0);
    EXPECT_EQ(record.kind(), 0);
    EXPECT_EQ(record.extra(), 0);
    EXPECT_EQ(record.value(), 0);
    EXPECT_EQ(record.references(), 0);
    EXPECT_EQ(record.containsCode(0x41), 0);
    EXPECT_TRUE(record.name()->isNull());
}

TEST_F(DownloadedFontTest, GrowingReservesThePrinterMemoryAndReleasingReturnsIt)
{
    // Kind 1 is resident in the printer: its memory is accounted for and returned, but no removal
    // is sent. Kinds 2 and 3 were downloaded and have to be removed by name.
    const struct {
        int32_t kind;
        bool removedFromPrinter;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A generator for each case, so that the memory in use and the log of removals start from
        // nothing.
        RemovalGenerator generator;
        ProbeRef handle(&generator, c.kind, "3TTGothic");
        (void)handle.setPrinterId(200);
        (void)handle.setUseStamp(9);
        // Returns the new total and not the amount added: 1000, then 1000 + 500 = 1500. The
        // generator's memory grows by the same steps.
        EXPECT_EQ(handle.addSize(1000), 1000);
        EXPECT_EQ(handle.addSize(500), 1500);
        EXPECT_EQ(generator.fontMemory().used(), 1500u);
        (void)handle.addGlyphCount(3);
        handle.addCode(0x41);
        // A code above 16 bits is kept beside the ordinary ones and must be cleared with them.
        handle.addCode(0x10000 + 36);

        handle.release();
        EXPECT_EQ(generator.removed,
            c.removedFromPrinter ? std::vector<std::string> {"3TTGothic"} : std::vector<std::string> {});
        EXPECT_EQ(generator.fontMemory().used(), 0u);
        EXPECT_EQ(handle.size(), 0);
        EXPECT_EQ(handle.glyphCount(), 0);
        EXPECT_EQ(handle.containsCode(0x41), 0);
        EXPECT_EQ(handle.containsCode(0x10000 + 36), 0);
        // What identifies the printer-side font stays for the next download.
        EXPECT_EQ(handle.kind(), c.kind);
        EXPECT_EQ(handle.printerId(), 200);
        EXPECT_EQ(handle.useStamp(), 9);
        EXPECT_EQ(handle.isNew(), 1);
        EXPECT_EQ(*handle.name(), RWCString("3TTGothic"));
    }
}

TEST_F(DownloadedFontTest, ReleasingAFontThatHoldsNoMemoryDoesNothing)
{
    ProbeRef handle(&m_generator, 3);
    (void)handle.addGlyphCount(2);
    handle.addCode(0x20);
    // The size decides and not the glyph count: no size was added, so the release returns early
    // and leaves glyphs and codes as they are.
    handle.release();
    EXPECT_TRUE(m_generator.removed.empty());
    EXPECT_EQ(handle.glyphCount(), 2);
    EXPECT_EQ(handle.containsCode(0x20), 1);
}

TEST_F(DownloadedFontTest, CodesAreListedInAscendingOrder)
{
    ProbeRef handle(&m_generator);
    // Added out of order, so that the ascending order below cannot come from the order of
    // insertion.
    for (uint32_t code : {0x10000u + 5, 0x41u, 0x3000u, 0x20u})
        handle.addCode(code);
    // Removed again, so the walk must skip it and still go on to the code after it.
    handle.removeCode(0x3000);
    std::vector<uint32_t> seen;
    (void)handle.forEachCode(
        [](uint32_t code, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(code);
            return 1;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<uint32_t> {0x20, 0x41, 0x10005}));
}

TEST_F(DownloadedFontTest, HandlesShareOneRecordAndTheLastDeletesIt)
{
    auto first = std::make_unique<ProbeRef>(&m_generator);
    std::unique_ptr<GDownloadedFontRef> second(first->clone());
    EXPECT_EQ(second->record(), first->record());
    EXPECT_EQ(first->record()->references(), 2);
    (void)second->setUseStamp(4);
    // The stamp was set through the second handle and is read through the first: it lives in the
    // record and not in the handle.
    EXPECT_EQ(first->useStamp(), 4);
    // The count falls from 2 to 1, so the record has to stay for the second handle.
    first.reset();
    EXPECT_EQ(gRecordsAlive, 1);
    EXPECT_EQ(second->record()->references(), 1);
    second.reset();
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(DownloadedFontTest, TheAttachedRecordLivesWithTheBodyNotWithOneHandle)
{
    auto first = std::make_unique<GBitmapFont>(faceRequest("Courier"));
    // The copy shares the body of the first font, which is why a handle attached through one is
    // seen through the other.
    auto second = std::make_unique<GBitmapFont>(*first);
    // The font takes over the new handle. The pointer returned is only borrowed and is valid as
    // long as the body keeps the handle.
    GDownloadedFontRef* attached = first->setDownloadedFont(new ProbeRef(&m_generator));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(second->downloadedFont(), attached);
    first.reset();
    EXPECT_EQ(second->downloadedFont(), attached);
    EXPECT_EQ(gRecordsAlive, 1);
    second.reset();
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(DownloadedFontTest, AListedRecordOutlivesItsFontAndTheListEndsIt)
{
    auto list = std::make_unique<ProbeList>();
    auto font = std::make_unique<GBitmapFont>(faceRequest("Courier"));
    GDownloadedFontRef* attached = font->setDownloadedFont(new ProbeRef(&m_generator));
    // The list gets a clone of its own because the attached handle belongs to the font. Handing
    // over the same pointer would have both of them delete it.
    list->add(*font->info(), *font->rendition(), attached->clone());
    EXPECT_EQ(attached->record()->references(), 2);
    font.reset();
    EXPECT_EQ(gRecordsAlive, 1);
    // The end of the font does not make the record stale; as long as the list holds it, it can
    // serve another font.
    EXPECT_EQ(list->first()->handle->isNew(), 1);
    list.reset();
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(DownloadedFontTest, ARecordOutlivingItsListIsStale)
{
    auto list = std::make_unique<ProbeList>();
    GBitmapFont font(faceRequest("Courier"));
    GDownloadedFontRef* attached = font.setDownloadedFont(new ProbeRef(&m_generator));
    list->add(*font.info(), *font.rendition(), attached->clone());
    // The reverse order of the test above. The list gives up its handle and marks the record as no
    // longer new, while the font still holds it.
    list.reset();
    ASSERT_EQ(font.downloadedFont(), attached);
    EXPECT_EQ(attached->isNew(), 0);
    EXPECT_EQ(attached->record()->references(), 1);
    // Taking the handle detaches it and passes ownership to the caller, so it must be deleted
    // here, and the font is left without one.
    delete font.takeDownloadedFont();
    EXPECT_EQ(font.downloadedFont(), nullptr);
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(DownloadedFontTest, AttachingKeepsAnEarlierHandleForWhoeverTookIt)
{
    GBitmapFont font(faceRequest("Courier"));
    // The smart pointer takes over a handle that the font still points to. Attaching the next one
    // must therefore not delete it, or it would be deleted twice.
    std::unique_ptr<GDownloadedFontRef> earlier(font.setDownloadedFont(new ProbeRef(&m_generator)));
    GDownloadedFontRef* later = font.setDownloadedFont(new ProbeRef(&m_generator));
    EXPECT_EQ(font.downloadedFont(), later);
    EXPECT_EQ(gRecordsAlive, 2);
    EXPECT_EQ(earlier->kind(), 2);
}

TEST_F(DownloadedFontTest, AHandleWithoutABodyDeletesWhatItIsGiven)
{
    // Built without a request, this font has no body to attach anything to. It still takes
    // ownership of the handle and deletes it, so the caller must not touch the handle afterwards.
    GBitmapFont empty;
    EXPECT_EQ(empty.setDownloadedFont(new ProbeRef(&m_generator)), nullptr);
    EXPECT_EQ(empty.downloadedFont(), nullptr);
    EXPECT_EQ(empty.takeDownloadedFont(), nullptr);
    EXPECT_EQ(gRecordsAlive, 0);
}

TEST_F(DownloadedFontTest, TheGeneratorsMatchingFindsAListedFont)
{
    ProbeList list;
    GBitmapFont courier(faceRequest("Courier"));
    GBitmapFont gothic(faceRequest("Gothic"));
    GDownloadedFontRef* attached = courier.setDownloadedFont(new ProbeRef(&m_generator));
    list.add(*courier.info(), *courier.rendition(), attached->clone());

    GBitmapFont sameFace(faceRequest("Courier"));
    std::unique_ptr<GDownloadedFontRef> found(list.findMatching(sameFace));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->record(), attached->record());
    // Three handles on one record: the one attached to the font, the clone in the list and the
    // clone just found.
    EXPECT_EQ(attached->record()->references(), 3);
    EXPECT_EQ(list.findMatching(gothic), nullptr);
}

TEST_F(DownloadedFontTest, TheListSumsAndReleasesEveryFont)
{
    ProbeList list;
    GFontInfo info;
    GFontRendition rendition;
    const int32_t sizes[] = {100, 0, 250};
    const int32_t kinds[] = {1, 2, 3};
    const char* names[] = {"Device", "1BMFace", "2TTFace"};
    for (int i = 0; i < 3; ++i) {
        auto* handle = new ProbeRef(&m_generator, kinds[i], names[i]);
        (void)handle->addSize(sizes[i]);
        list.add(info, rendition, handle);
    }
    // A null handle is ignored and adds no node, as the count of three at the end shows.
    list.add(info, rendition, nullptr);
    EXPECT_EQ(list.totalSize(), 350);
    EXPECT_EQ(m_generator.fontMemory().used(), 350u);

    list.releaseAll();
    EXPECT_EQ(list.totalSize(), 0);
    EXPECT_EQ(m_generator.fontMemory().used(), 0u);
    // The printer-resident font is only forgotten and the empty one had
    // nothing to remove.
    EXPECT_EQ(m_generator.removed, std::vector<std::string> {"2TTFace"});
    // Releasing empties the fonts but leaves their nodes in the list, so they can be downloaded
    // again under the same handles.
    int nodes = 0;
    for (const auto* node = list.first(); node != nullptr; node = node->next)
        ++nodes;
    EXPECT_EQ(nodes, 3);
}

TEST_F(DownloadedFontTest, EvictionReleasesTheLeastRecentlyUsedSoftFont)
{
    struct Font {
        int32_t kind;
        int32_t size;
        int32_t stamp;
    };
    // A font qualifies if its kind is not 1 and its size is not 0; among those the smallest stamp
    // goes, and with equal stamps the earlier node. Stamps are compared unsigned: -1 counts as
    // 0xFFFFFFFF and is newer than 0x7FFFFFFF, so the second font is released.
    const struct {
        const char* what;
        std::vector<Font> fonts;
        int evicted;  // index of the released font, -1 for none
    } cases[] = {
        {"smallest stamp", {{2, 10, 5}, {3, 20, 3}, {2, 30, 4}}, 1},
        {"equal stamps: the earlier node", {{3, 10, 7}, {2, 20, 2}, {3, 30, 2}}, 1},
        {"stamps compare unsigned", {{2, 10, -1}, {3, 20, 0x7FFFFFFF}}, 1},
        {"device fonts and empty fonts never qualify", {{1, 10, 0}, {2, 0, 0}, {3, 40, 9}}, 2},
        {"nothing qualifies", {{1, 10, 1}, {2, 0, 2}, {3, 0, 3}}, -1},
        {"empty list", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemovalGenerator generator;
        ProbeList list;
        // Borrowed pointers, since the list owns the handles. They stay valid after the eviction
        // because it keeps the node.
        std::vector<GDownloadedFontRef*> handles;
        for (size_t i = 0; i < c.fonts.size(); ++i) {
            // Named by its index, so the name in the generator's log tells which font was
            // released.
            auto* handle = new ProbeRef(&generator, c.fonts[i].kind, std::to_string(i).c_str());
            (void)handle->addSize(c.fonts[i].size);
            (void)handle->setUseStamp(c.fonts[i].stamp);
            list.add(GFontInfo {}, GFontRendition {}, handle);
            handles.push_back(handle);
        }
        const int32_t before = list.totalSize();
        // The eviction returns the size it freed, and 0 if nothing qualified.
        const int32_t expected = c.evicted < 0 ? 0 : c.fonts[static_cast<size_t>(c.evicted)].size;
        EXPECT_EQ(list.evictLeastRecentlyUsed(), expected);
        EXPECT_EQ(list.totalSize(), before - expected);
        // Only the font that was evicted may lose its size; the others keep theirs in full.
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(handles[i]->size(), static_cast<int>(i) == c.evicted ? 0 : c.fonts[i].size) << i;
        EXPECT_EQ(generator.removed,
            c.evicted < 0 ? std::vector<std::string> {} : std::vector<std::string> {std::to_string(c.evicted)});
    }
}

}  // namespace
