// The generator base as the generators inherit it: mix tables, the font
// budget at document start, the order in which the generator and its own
// links see commands, each generator's class layer, and the stored form.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GVisitor.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontList.h"
#include "engine/pdl/pcl5e/GPcl5eFontIDAllocator.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pclxl/GOceluneCodeRemapTable.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontList.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontList.h"
#include "engine/pdl/postscript/GPostScriptFontIDAllocator.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/pdl/PdlTestChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// GOcelune replaces the base's raster operation with its own. In the rows for mixes 1 to 15 its
// value is the base value with the bits of 0xCC, the source operand, added: 0xF0 | 0xCC = 0xFC for
// mix 13, 0xF5 | 0xCC = 0xFD for mix 14. Mix 16 breaks that pattern, 0xFF becoming 0x33, the
// inverted source. The two codes outside 1 to 16 wrap around: 17 answers as 1, and 0 as 16.
TEST(GPdlGeneratorTest, MixCodesBecomeTernaryRasterOperations)
{
    const GOcelune generator;
    const struct {
        uint16_t mix;
        uint16_t base;
        uint16_t ocelune;
    } cases[] = {
        {1, 0x00, 0xCC},
        {13, 0xF0, 0xFC},
        {14, 0xF5, 0xFD},
        {15, 0xFC, 0xFC},
        {16, 0xFF, 0x33},
        {17, 0x00, 0xCC},
        {0, 0xFF, 0x33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mix);
        EXPECT_EQ(generator.GPdlGenerator::mixToRop3(c.mix), c.base);
        EXPECT_EQ(generator.mixToRop3(c.mix), c.ocelune);
    }
    EXPECT_TRUE(generator.hasBang("a!b"));
    EXPECT_FALSE(generator.GPdlGenerator::hasBang("a!b"));
}

// The PCL symbol sets every generator names its character sets by.
TEST(GPdlGeneratorTest, SymbolSetsOfTheCharacterSets)
{
    // A PCL symbol set such as 19U is held as one number, 32 times the numeral plus the letter's
    // place in the alphabet: 19 * 32 + 21 = 629 for encoding 4. Encodings 20 and 21 share 616. An
    // encoding without a symbol set answers 0, and those rows probe the edges: 24 and 52 border
    // the gap between 23 and 53, while -1 and 56 lie outside the table.
    const struct {
        int32_t encoding;
        uint16_t symbolSet;
    } cases[] = {{1, 1}, {2, 2}, {3, 621}, {4, 629}, {5, 293}, {6, 180}, {7, 295}, {8, 296}, {9, 310}, {12, 620},
        {14, 306}, {15, 628}, {16, 590}, {17, 619}, {18, 579}, {19, 643}, {20, 616}, {21, 616}, {22, 584}, {23, 596},
        {53, 18540}, {54, 18604}, {55, 460}, {0, 0}, {10, 0}, {11, 0}, {13, 0}, {24, 0}, {52, 0}, {56, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(GPdlGenerator::symbolSetFor(c.encoding), c.symbolSet);
    }
}

TEST(GPdlGeneratorTest, DocumentStartSetsTheFontBudgetFromTheAvailableMemory)
{
    PdlTestChannel channel;
    const auto startWith = [&](GOcelune& generator) {
        GDocumentStart start(u"Job", u"", nullptr, 0);
        start.setOutputChannel(&channel);
        // Bytes reserved before the document opens must not count against it: the checks below
        // expect used() to be 0 after beginDocument, so the 500 are there to be cleared.
        generator.reserveFontMemory(500);
        EXPECT_EQ(generator.beginDocument(&start), 0);
        EXPECT_EQ(generator.outputChannel(), &channel);
        EXPECT_EQ(generator.ownsOutputChannel(), 0);
        EXPECT_TRUE(generator.isDocumentOpen());
    };
    GOcelune plain;
    startWith(plain);
    EXPECT_EQ(plain.fontMemory().limit(), GMemoryBudget::kDefaultLimit);
    EXPECT_EQ(plain.fontMemory().used(), 0u);

    auto* configuration = new GConfiguration;
    configuration->insert(new GValueAttribute(100, eAttr_AvailableMemory));
    GOcelune sized("PCLXL", nullptr, configuration, 0, 64, 6, 2);
    startWith(sized);
    // The attribute's value of 100 times 10485 gives 1048500. Without the attribute, as in the
    // plain generator above, kDefaultLimit applies.
    EXPECT_EQ(sized.fontMemory().limit(), 1048500u);
    EXPECT_EQ(sized.fontMemory().used(), 0u);
}

TEST(GPdlGeneratorTest, ADeviceFontListIsMadeWhenTheConfigurationHasNone)
{
    GOcelune generator;
    GDeviceFontListComposite* first = generator.deviceFontList();
    // A list made this way is not kept for the next call, so a change to one would not show in the
    // other.
    GDeviceFontListComposite* second = generator.deviceFontList();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
}

// A link of the generator that records how many bytes the channel held
// when a command reached it.
class ChannelWatcher : public GPeripheral {
public:
    explicit ChannelWatcher(const PdlTestChannel* channel) : m_channel(channel) { }
    ChannelWatcher* newSpecies() const override { return new ChannelWatcher(m_channel); }
    ChannelWatcher* copy() const override { return new ChannelWatcher(*this); }
    int32_t capabilities() const override { return 0; }

    uint16_t visitPageEnd(GPageEnd*) override { return seen("page end"); }
    uint16_t visitRectangleGraphic(GRectangleGraphic*) override { return seen("rectangle"); }
    uint16_t visitPassThroughCommand(GPassThroughCommand*) override { return seen("pass-through"); }

    // An entry pairs the command with the channel's size at that moment, such as "page end after
    // 0". Entries stay in order of arrival, and a copied watcher starts with those of its
    // original.
    std::vector<std::string> log;

private:
    uint16_t seen(const std::string& what)
    {
        log.push_back(what + " after " + std::to_string(m_channel->data.size()));
        return 0;
    }
    const PdlTestChannel* m_channel;
};

// A page end reaches the links before the generator flushes the page; any
// other command reaches the generator first and stops there when the
// generator fails it.
TEST(GPdlGeneratorTest, PageEndsReachTheLinksFirstAndOtherCommandsTheGeneratorFirst)
{
    PdlTestChannel channel(2, 7);
    GOcelune generator("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
    auto* watcher = new ChannelWatcher(&channel);
    // The raw pointer stays usable because the generator keeps this very object as its link; the
    // log is read through it while the generator is alive.
    generator.insert(watcher);
    GDocumentStart start(u"Job", u"", nullptr, 0);
    start.setOutputChannel(&channel);
    ASSERT_EQ(generator.visitDocumentStart(&start), 0);

    const auto run = [&](GCommand* command) {
        // One handle holds the command while process() runs, the other holds the answer until its
        // class is read. That class tells the outcome: the command's own when it went through,
        // GErrorCommand when the generator failed it.
        MHandle<GCommand> held(command);
        MHandle<GCommand> result(generator.process(held.get()));
        return result->isA();
    };
    EXPECT_EQ(run(new GRectangleGraphic(GRect(0, 0, 1, 1), nullptr, 0)), ClassID::GRectangleGraphic);
    EXPECT_EQ(run(new GPageEnd(0)), ClassID::GPageEnd);
    const uint8_t bytes[] = {1};
    EXPECT_EQ(run(new GPassThroughCommand(bytes, 1, ClassID::GOcelune, 0)), ClassID::GErrorCommand);
    // Both sizes are 0: the rectangle's output is not yet in the channel, and the page end arrives
    // before the flush that fills it, as the next check confirms. The pass-through has no entry,
    // though the watcher would log it, so a command that the generator fails goes no further.
    EXPECT_EQ(watcher->log, (std::vector<std::string> {"rectangle after 0", "page end after 0"}));
    EXPECT_FALSE(channel.data.empty());
}

// A link that counts its resets.
class ResetCounter : public GPeripheral {
public:
    ResetCounter* newSpecies() const override { return new ResetCounter; }
    ResetCounter* copy() const override { return new ResetCounter(*this); }
    int32_t capabilities() const override { return 0; }
    void reset() override
    {
        ++resets;
        GPeripheral::reset();
    }
    int resets = 0;
};

// The base's reset, called as such on each generator (the language's own
// reset is left out): every link is reset once and shares the generator's
// state again, the own state is a fresh copy of the own default state and
// the shared state is made from it, the job's channel is dropped, and the
// font bookkeeping is new and empty, of the generator's own kinds.
TEST(GPdlGeneratorTest, TheBaseResetResetsTheLinksTheStatesAndTheFontBookkeeping)
{
    const struct {
        const char* name;
        std::function<GPdlGenerator*()> make;
    } generators[] = {
        {"PCL XL", [] { return new GOcelune("PCLXL", nullptr, nullptr, 0, 64, 6, 2); }},
        {"PCL 5e", [] { return new GPcl5e("PCL", nullptr, nullptr, 0, 64, 6, 2); }},
        {"PostScript", [] { return new GPostScript("POSTSCRIPT", nullptr, nullptr, 0, 64, 6, 2); }},
    };
    for (const auto& g : generators) {
        SCOPED_TRACE(g.name);
        const std::unique_ptr<GPdlGenerator> fresh(g.make());
        // The code a new table gives 0x4E01 when it is the first character seen. The third
        // generator below remaps 0x4E00 first, so 0x4E01 gets a different code there; after the
        // reset it must get this one again, which shows that the table has forgotten both.
        const uint16_t firstCode = fresh->codeRemap()->remap(0x4E01);

        const std::unique_ptr<GPdlGenerator> linked(g.make());
        auto* link = new ResetCounter;
        linked->insert(link);
        linked->GPdlGenerator::reset();
        EXPECT_EQ(link->resets, 1);
        EXPECT_EQ(link->state(), linked->state());

        const std::unique_ptr<GPdlGenerator> generator(g.make());
        PdlTestChannel channel;
        GDocumentStart start(u"Job", u"", nullptr, 0);
        start.setOutputChannel(&channel);
        ASSERT_EQ(generator->beginDocument(&start), 0);
        ASSERT_NE(generator->ownState(), nullptr);
        ASSERT_NE(generator->ownDefaultState(), nullptr);
        // One attribute goes into the default state and a different one into the current state. A
        // reset that rebuilds from the default keeps the page copies and loses the orientation, so
        // the two keys expose a state that was merely left alone or emptied.
        generator->ownDefaultState()->insert(new GValueAttribute(1, eAttr_PageCopies));
        generator->ownState()->insert(new GValueAttribute(9, eAttr_Orientation));
        (void)generator->codeRemap()->remap(0x4E00);
        // Guards the last check of this test: if the order of remapping had no effect, an equal
        // code after the reset would prove nothing.
        ASSERT_NE(generator->codeRemap()->remap(0x4E01), firstCode);
        // The kinds are read from the objects, named first: typeid of a call
        // would warn that the call is made.
        const GDownloadedFontList& fontsBefore = *generator->downloadedFonts();
        const GCodeRemapTable& remapBefore = *generator->codeRemap();
        // Type information lives until the program ends, so these two references remain valid when
        // the reset replaces the objects; fontsBefore and remapBefore must not be read after it.
        const std::type_info& fontsKind = typeid(fontsBefore);
        const std::type_info& remapKind = typeid(remapBefore);

        generator->GPdlGenerator::reset();
        GState* own = generator->ownState();
        ASSERT_NE(own, nullptr);
        // If the own state were the default state itself, later changes to it would alter what the
        // next reset starts from.
        EXPECT_NE(own, generator->ownDefaultState());
        EXPECT_EQ(own->findByKey(eAttr_Orientation), nullptr);
        EXPECT_NE(own->findByKey(eAttr_PageCopies), nullptr);
        ASSERT_NE(generator->state(), nullptr);
        EXPECT_EQ(generator->state()->findByKey(eAttr_Orientation), nullptr);
        EXPECT_NE(generator->state()->findByKey(eAttr_PageCopies), nullptr);
        EXPECT_EQ(generator->outputChannel(), nullptr);
        ASSERT_NE(generator->downloadedFonts(), nullptr);
        ASSERT_NE(generator->codeRemap(), nullptr);
        const GDownloadedFontList& fontsAfter = *generator->downloadedFonts();
        const GCodeRemapTable& remapAfter = *generator->codeRemap();
        EXPECT_EQ(typeid(fontsAfter), fontsKind);
        EXPECT_EQ(typeid(remapAfter), remapKind);
        EXPECT_EQ(generator->downloadedFonts()->first(), nullptr);
        EXPECT_EQ(generator->codeRemap()->remap(0x4E01), firstCode);
    }
}

// Which generator hook a visitor was sent to.
class GeneratorHookVisitor : public GVisitor {
public:
    // Distinct non-zero values show through sendTo() which hook ran, and keep it apart from the 0
    // that sendTo(nullptr) answers.
    uint16_t visitOcelune(GOcelune*) override { return 1; }
    uint16_t visitPcl5e(GPcl5e*) override { return 2; }
    uint16_t visitPostScript(GPostScript*) override { return 3; }
};

// Each generator's class layer: its own visitor hook, the language's font
// bookkeeping in a made and in a copied generator (both made before the
// generator's own constructor runs), and equivalence with its copy, not with
// a generator of another language.
TEST(GPdlGeneratorTest, EachGeneratorAnswersItsHookAndKeepsItsLanguagesFontsWhenMadeOrCopied)
{
    const struct {
        const char* name;
        std::function<GPdlGenerator*()> make;
        // The cast inside is unchecked, so a row's copy function may be given only a generator of
        // that row's own language, as the loop does with `made`.
        std::function<GPdlGenerator*(const GPdlGenerator&)> copy;
        uint16_t hook;
        const std::type_info& fonts;
        const std::type_info& remap;
    } generators[] = {
        {"PCL XL", [] { return new GOcelune("PCLXL", nullptr, nullptr, 0, 64, 6, 2); },
            [](const GPdlGenerator& g) { return new GOcelune(static_cast<const GOcelune&>(g)); }, 1,
            typeid(GOceluneDownloadedFontList), typeid(GOceluneCodeRemapTable)},
        {"PCL 5e", [] { return new GPcl5e("PCL", nullptr, nullptr, 0, 64, 6, 2); },
            [](const GPdlGenerator& g) { return new GPcl5e(static_cast<const GPcl5e&>(g)); }, 2,
            typeid(GPcl5eDownloadedFontList), typeid(GPcl5eFontIDAllocator)},
        {"PostScript", [] { return new GPostScript("POSTSCRIPT", nullptr, nullptr, 0, 64, 6, 2); },
            [](const GPdlGenerator& g) { return new GPostScript(static_cast<const GPostScript&>(g)); }, 3,
            typeid(GPostScriptDownloadedFontList), typeid(GPostScriptFontIDAllocator)},
    };
    GeneratorHookVisitor visitor;
    for (size_t n = 0; n < std::size(generators); ++n) {
        const auto& g = generators[n];
        SCOPED_TRACE(g.name);
        const std::unique_ptr<GPdlGenerator> made(g.make());
        const std::unique_ptr<GPdlGenerator> copied(g.copy(*made));
        // The next row supplies the generator of another language, and the last row wraps to the
        // first: (2 + 1) % 3 = 0.
        const std::unique_ptr<GPdlGenerator> another(generators[(n + 1) % std::size(generators)].make());
        for (GPdlGenerator* generator : {made.get(), copied.get()}) {
            EXPECT_EQ(generator->sendTo(&visitor), g.hook);
            EXPECT_EQ(generator->sendTo(nullptr), 0);
            ASSERT_NE(generator->downloadedFonts(), nullptr);
            ASSERT_NE(generator->codeRemap(), nullptr);
            const GDownloadedFontList& fonts = *generator->downloadedFonts();
            const GCodeRemapTable& remap = *generator->codeRemap();
            EXPECT_EQ(typeid(fonts), g.fonts);
            EXPECT_EQ(typeid(remap), g.remap);
        }
        // With a shared list, a font noted by one generator would count as downloaded in the
        // other.
        EXPECT_NE(copied->downloadedFonts(), made->downloadedFonts());
        EXPECT_TRUE(made->isEquivalent(copied.get()));
        EXPECT_TRUE(copied->isEquivalent(made.get()));
        EXPECT_FALSE(made->isEquivalent(nullptr));
        EXPECT_FALSE(made->isEquivalent(another.get()));
    }
}

std::string storedBytes(const GOcelune& generator)
{
    std::string bytes;
    // ASSERT returns without a value and so cannot be used in a function that returns a string.
    // After a failed save the caller still gets whatever `bytes` holds.
    EXPECT_TRUE(recursiveSaveToFileBytes(generator, bytes));
    return bytes;
}

const RWKindFilter kGenerators = [](const RWCollectable& object) {
    return dynamic_cast<const GOcelune*>(&object) != nullptr;
};

TEST(GPdlGeneratorTest, AStoredGeneratorComesBackEquivalentAndSavesTheSameBytes)
{
    GOcelune generator("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
    const std::string bytes = storedBytes(generator);
    std::unique_ptr<RWCollectable> back(recursiveRestoreFromFileBytes(bytes, kGenerators));
    // dynamic_cast answers null for a null pointer too, so the next check catches both a failed
    // restore and an object of another kind. `back` remains the owner.
    auto* restored = dynamic_cast<GOcelune*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->outputEnabled());
    // Equivalence is judged by saving again: a stored field that the restore lost or changed would
    // show up as different bytes.
    EXPECT_EQ(storedBytes(*restored), bytes);

    // Every truncation fails cleanly.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // The lengths run from 0, an empty input, to one byte short of the whole. Should a cut
        // form restore an object after all, the unique_ptr frees it and the message names the
        // length.
        std::unique_ptr<RWCollectable> cut(recursiveRestoreFromFileBytes(bytes.substr(0, length), kGenerators));
        EXPECT_EQ(cut, nullptr) << length;
    }
}

}  // namespace
