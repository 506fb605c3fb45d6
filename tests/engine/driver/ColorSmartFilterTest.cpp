/*
 * Runs documents through the ColorSmart filter and checks which halftone and colour map the
 * drawing commands carry afterwards. A document start makes the filter read its settings, and the
 * drawing commands that follow are given the pair for their kind, so the tests process a start
 * before they look at a drawing. Tests about the choices use ChoosingFilter, which needs no job
 * context; those about switching off, the printer's value and storage use GColorSmartFilter
 * directly. Results are read from the command's own state, by choicesOf for the two values or by
 * describe for the order of the children.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GPreScaledRasterGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GColorSmartFilter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GState.h"

#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/JobContextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using kv::test::kNoKey;
using kv::test::leWord;

// A drawing command that answers the class ID it is given, for the kinds
// whose own classes live elsewhere (text).
class KindCommand : public GCommand {
public:
    KindCommand(RWClassID id, MPersistentObject* state) : GCommand(state, 0), m_id(id) { }
    // Keeps the class ID but leaves the state out, so a new command of the species still answers
    // the same kind.
    KindCommand* newSpecies() const override { return new KindCommand(m_id, nullptr); }
    KindCommand* copy() const override { return new KindCommand(*this); }
    RWClassID isA() const override { return m_id; }
    // Calls nothing on the visitor, so the class ID from isA is what tells the filter the kind of
    // drawing.
    uint16_t accept(GVisitor*) override { return 0; }

private:
    RWClassID m_id;
};

// A drawing command of class `id` carrying `state`: the raster and scan-line
// classes themselves, a stand-in for the others.
GCommand* drawingCommand(RWClassID id, MPersistentObject* state)
{
    switch (id) {
    case ClassID::GRasterGraphic:
        // Empty bitmaps and rectangles will do, because the tests look only at the state.
        return new GRasterGraphic(GBitmap(), state, GRect(), GRect(), GBitmap());
    case ClassID::GPreScaledRasterGraphic:
        return new GPreScaledRasterGraphic(GBitmap(), state, GRect(), GRect(), GBitmap());
    case ClassID::GStartScanLine:
        return new GStartScanLine(state, kNoKey);
    case ClassID::GScanLineGraphic:
        return new GScanLineGraphic(GPointList(), state, kNoKey);
    case ClassID::GEndScanLine:
        return new GEndScanLine(state, kNoKey);
    default:
        return new KindCommand(id, state);
    }
}

// A filter whose document start applies the document's choices without
// asking a job context.
class ChoosingFilter : public GColorSmartFilter {
public:
    // The last argument is the active flag. Starting at 0 lets a test see that processing a
    // document start is what sets it to 1.
    ChoosingFilter() : GColorSmartFilter("ColorSmart", nullptr, nullptr, 1107, 0) { }
    // Replaces the step that needs the job's printer, so value 339 has no say in tests that use
    // this filter.
    int32_t readSettings(MPersistentObject* documentState) override
    {
        applyChoices(documentState);
        return 0;
    }
};

// The document's choices: colour maps 11, 12, 13 and halftones 21, 22, 23
// for text, graphics and images.
MHandle<GCommand> documentStart(bool withChoices = true)
{
    auto* start = new GDocumentStart;
    // The numbers come in pairs, colour map before halftone: 11 and 21 for text, 12 and 22 for
    // graphics, 13 and 23 for images. The tables below list them the other way round, halftone
    // first.
    if (withChoices) start->state()->insert(new GColorSmartAttribute(eAttr_ColorSmart, 11, 21, 12, 22, 13, 23));
    return MHandle<GCommand>(start);
}

// An empty member means that the state holds no such attribute. That differs from -1, which is the
// value of an attribute that is present.
struct Chosen {
    std::optional<int32_t> halftone, colorMap;
};

Chosen choicesOf(const GCommand& command)
{
    Chosen chosen;
    const MPersistentObject* state = command.state();
    if (state == nullptr) return chosen;
    // The cast gives null when nothing was found, which leaves the member empty. Narrowing to
    // int16_t makes a value held as 0xFFFF read as -1, the number a document without settings is
    // expected to give.
    if (const auto* h = dynamic_cast<const GHalftone*>(state->findByClassID(ClassID::GHalftone)))
        chosen.halftone = static_cast<int16_t>(h->value());
    if (const auto* c = dynamic_cast<const GColorMap*>(state->findByClassID(ClassID::GColorMap)))
        chosen.colorMap = static_cast<int16_t>(c->value());
    return chosen;
}

// Checks the choice by kind in one document. For example, "raster block" builds a GRasterGraphic
// with an empty bundle, the filter adds the image pair, and choicesOf reads halftone 23 and colour
// map 13.
TEST(ColorSmartFilterTest, EachKindOfDrawingGetsItsOwnChoices)
{
    ChoosingFilter filter;
    const MHandle<GCommand> start = documentStart();
    MHandle<GCommand> afterStart(filter.process(start.get()));
    EXPECT_EQ(afterStart.get(), start.get());
    EXPECT_EQ(filter.active(), 1);
    EXPECT_TRUE(filter.isEnabled());

    // A nullopt row expects the state to come back without the attribute. A band start takes the
    // graphics pair but a band end takes nothing, and a pre-scaled raster block is left alone
    // although a plain one is given the image pair.
    const struct {
        const char* name;
        RWClassID id;
        std::optional<int32_t> halftone, colorMap;
    } cases[] = {
        {"text string", ClassID::GTextStringGraphic, 21, 11},
        {"text run", ClassID::GTextGraphic, 21, 11},
        {"path", ClassID::GPathGraphic, 22, 12},
        {"graphic list", ClassID::GGraphicComposite, 22, 12},
        {"figure", ClassID::GPolygonGraphic, 22, 12},
        {"scan-line graphic", ClassID::GScanLineGraphic, 22, 12},
        {"band start", ClassID::GStartScanLine, 22, 12},
        {"raster block", ClassID::GRasterGraphic, 23, 13},
        {"pre-scaled raster block", ClassID::GPreScaledRasterGraphic, std::nullopt, std::nullopt},
        {"band end", ClassID::GEndScanLine, std::nullopt, std::nullopt},
        {"pass-through", ClassID::GPassThroughCommand, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new, empty bundle for each case means that whatever is found in it was added by this
        // one pass.
        const MHandle<GCommand> command(drawingCommand(c.id, new GGraphicBundle));
        const MHandle<GCommand> result(filter.process(command.get()));
        EXPECT_EQ(result.get(), command.get());
        const Chosen chosen = choicesOf(*result);
        // Two empty optionals compare equal, so for the nullopt rows this also checks that nothing
        // was added.
        EXPECT_EQ(chosen.halftone, c.halftone);
        EXPECT_EQ(chosen.colorMap, c.colorMap);
    }
}

// The two attributes are decided separately: a state that brings only a halftone keeps it and
// still gets the colour map for text.
TEST(ColorSmartFilterTest, AStateThatChoosesKeepsItsChoiceAndAStatelessCommandPasses)
{
    ChoosingFilter filter;
    const MHandle<GCommand> start = documentStart();
    (void)MHandle<GCommand>(filter.process(start.get()));

    auto* bundle = new GGraphicBundle;
    // 99 is none of the document's halftones, so a replaced value would show as 21.
    bundle->insert(new GHalftone(99, 0));
    const MHandle<GCommand> text(new KindCommand(ClassID::GTextStringGraphic, bundle));
    (void)MHandle<GCommand>(filter.process(text.get()));
    const Chosen chosen = choicesOf(*text);
    EXPECT_EQ(chosen.halftone, 99);
    EXPECT_EQ(chosen.colorMap, 11);

    // A rectangle is a drawing, but with a null state there is nowhere to put a choice. The filter
    // must hand it back without making a state for it.
    const MHandle<GCommand> bare(new GRectangleGraphic(GRect(0, 0, 1, 1), nullptr, kNoKey));
    EXPECT_EQ(MHandle<GCommand>(filter.process(bare.get())).get(), bare.get());
    EXPECT_EQ(bare->state(), nullptr);
}

// A halftone of a class of its own that files under the halftone's family.
class HalftoneLike : public GHalftone {
public:
    using GHalftone::GHalftone;
    // Differs from the halftone's own ID, so describe would print this child as "9000" if it were
    // still in the state.
    RWClassID isA() const override { return 9000; }
    // The family that the state's insert goes by. It makes a real halftone take this child's place
    // instead of being appended after it.
    RWClassID classID() const override { return ClassID::GHalftone; }
};

// The children of a state in order: "H<value>" for a halftone, "C<value>"
// for a colour map, "state(...)" for a sub-state, the class ID otherwise.
std::string describe(const GAttributeComposite& state)
{
    std::string text;
    for (uint32_t i = 0; i < state.children().length(); ++i) {
        const GAttribute* child = state.childAt(i);
        if (!text.empty()) text += ' ';
        // The kind is taken from isA and not from classID, so a HalftoneLike isn't shown as "H77".
        // The exact ID is also what makes the static casts below valid.
        if (child->isA() == ClassID::GHalftone)
            text += "H" + std::to_string(static_cast<const GHalftone*>(child)->value());
        else if (child->isA() == ClassID::GColorMap)
            text += "C" + std::to_string(static_cast<const GColorMap*>(child)->value());
        else if (child->isA() == ClassID::GState)
            text += "state(" + describe(*static_cast<const GState*>(child)) + ")";
        else
            text += std::to_string(child->isA());
    }
    return text;
}

// A choice anywhere below the state is kept; a new one goes where the
// state's insert puts it: appended, or in the place of a child of its family.
TEST(ColorSmartFilterTest, ANewChoiceIsFiledByTheStatesInsertRules)
{
    ChoosingFilter filter;
    const MHandle<GCommand> start = documentStart();
    (void)MHandle<GCommand>(filter.process(start.get()));

    // Inserts in list order, so the expected text starts with these children, and what the filter
    // appends comes after them.
    const auto bundleWith = [](std::initializer_list<GAttribute*> children) {
        auto* bundle = new GGraphicBundle;
        for (GAttribute* child : children)
            bundle->insert(child);
        return bundle;
    };
    // Wraps one attribute in a GState. Used as a child it shows that the filter searches below the
    // top level; used as the command's state it shows that a plain state is filled like a bundle.
    const auto subState = [](GAttribute* child) {
        auto* sub = new GState(eAttr_PageState);
        sub->insert(child);
        return sub;
    };
    const std::string rop = std::to_string(ClassID::GRasterOperation);
    // With "a colour map first", C55 is found and kept, and the missing halftone is appended,
    // giving "C55 H21". A halftone under key 5 still counts, so the key doesn't matter to the
    // search. The HalftoneLike child isn't taken for a choice, yet it shares the family, so the
    // new halftone replaces it and the result is "H21 C11" with no trace of 77.
    const struct {
        const char* name;
        GAttributeComposite* state;
        std::string children;
    } cases[] = {
        {"an empty bundle", new GGraphicBundle, "H21 C11"},
        {"a bundle with a member", bundleWith({new GRasterOperation(0xCC, 0, 0)}), rop + " H21 C11"},
        {"a colour map first", bundleWith({new GColorMap(55, 0)}), "C55 H21"},
        {"a halftone under another key", bundleWith({new GHalftone(99, 5)}), "H99 C11"},
        {"a colour map in a sub-state", bundleWith({subState(new GColorMap(55, 0))}), "state(C55) H21"},
        {"both in a sub-state", bundleWith({subState(new GHalftone(99, 0)), new GColorMap(55, 0)}), "state(H99) C55"},
        {"both chosen already", bundleWith({new GHalftone(99, 0), new GColorMap(55, 0)}), "H99 C55"},
        {"a child of the halftone's family", bundleWith({new HalftoneLike(77, 0)}), "H21 C11"},
        {"a plain state", subState(new GRasterOperation(0xCC, 0, 0)), rop + " H21 C11"},
        {"an attribute list", new GAttributeComposite(eAttr_GraphicState), "H21 C11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> text(new KindCommand(ClassID::GTextStringGraphic, c.state));
        (void)MHandle<GCommand>(filter.process(text.get()));
        // The state is read through the raw pointer while the command that carries it is still
        // alive.
        EXPECT_EQ(describe(*c.state), c.children);
    }

    // A bundle the lines of a page share is given the choices by the first
    // and left as it is by the others.
    MHandle<GGraphicBundle> shared(new GGraphicBundle);
    for (int line = 0; line < 3; ++line) {
        // Each command goes away at the end of its pass. The handle in shared keeps the bundle
        // alive for the next one.
        const MHandle<GCommand> text(new KindCommand(ClassID::GTextStringGraphic, shared.get()));
        (void)MHandle<GCommand>(filter.process(text.get()));
        EXPECT_EQ(describe(*shared), "H21 C11") << line;
    }
}

// Without the attribute the filter still becomes active and still adds a halftone and a colour
// map, both with the value -1. Empty optionals here would mean that it had added nothing.
TEST(ColorSmartFilterTest, ADocumentWithoutColorSmartSettingsCarriesNoChoice)
{
    ChoosingFilter filter;
    const MHandle<GCommand> start = documentStart(false);
    (void)MHandle<GCommand>(filter.process(start.get()));
    EXPECT_EQ(filter.active(), 1);
    const MHandle<GCommand> raster(drawingCommand(ClassID::GRasterGraphic, new GGraphicBundle));
    (void)MHandle<GCommand>(filter.process(raster.get()));
    const Chosen chosen = choicesOf(*raster);
    EXPECT_EQ(chosen.halftone, -1);
    EXPECT_EQ(chosen.colorMap, -1);
}

// Uses the real readSettings, which needs a job context to reach the printer.
TEST(ColorSmartFilterTest, WithoutAJobContextTheFilterTurnsItselfOff)
{
    GColorSmartFilter filter("ColorSmart", nullptr, nullptr, 1107, 1);
    EXPECT_EQ(filter.active(), 1);
    // This start carries the choices but no job context, so it is the missing context and not
    // missing settings that turns the filter off.
    const MHandle<GCommand> start = documentStart();
    EXPECT_EQ(MHandle<GCommand>(filter.process(start.get())).get(), start.get());
    EXPECT_EQ(filter.active(), 0);
    EXPECT_FALSE(filter.isEnabled());
    // A disabled filter passes drawing commands untouched.
    const MHandle<GCommand> text(new KindCommand(ClassID::GTextStringGraphic, new GGraphicBundle));
    (void)MHandle<GCommand>(filter.process(text.get()));
    EXPECT_FALSE(choicesOf(*text).halftone.has_value());
    // The chain's reset enables it for the next document.
    filter.reset();
    EXPECT_TRUE(filter.isEnabled());
}

// Of the values tried only 2 turns the filter off; 0, 1 and a missing value leave it active.
TEST(ColorSmartFilterTest, ValueThreeThirtyNineOfTheJobsPrinterDecides)
{
    const struct {
        const char* name;
        std::optional<int16_t> value;
        int32_t active;
    } cases[] = {
        {"absent", std::nullopt, 1},
        {"0", 0, 1},
        {"1", 1, 1},
        {"2", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first and so destroyed last, after the document start that holds its address.
        kv::test::TestJobContext context;
        // The value lies three levels down: the device model holds the printer, the printer its
        // configuration, and the configuration value 339.
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        if (c.value) printer->configuration()->insert(new GValueAttribute(*c.value, eAttr_ConfigValue339));
        auto* model = new GPeripheralComposite;
        model->setKey(eAttr_DeviceModel);
        model->insert(printer);
        context.setDeviceModel(model);

        // Built active, so the 0 expected for value 2 can only come from reading the settings.
        GColorSmartFilter filter("ColorSmart", nullptr, nullptr, 1107, 1);
        const MHandle<GCommand> start(new GDocumentStart(u"Doc", u"out", &context, 0));
        start->state()->insert(new GColorSmartAttribute(eAttr_ColorSmart, 11, 21, 12, 22, 13, 23));
        (void)MHandle<GCommand>(filter.process(start.get()));
        EXPECT_EQ(filter.active(), c.active);
    }
}

// ChoosingFilter's readSettings leaves the settings flag alone. The base version is therefore
// called by name before the end is processed, so that there is a set flag to clear.
TEST(ColorSmartFilterTest, TheEndOfADocumentForgetsTheChoices)
{
    ChoosingFilter filter;
    const MHandle<GCommand> start = documentStart();
    (void)MHandle<GCommand>(filter.process(start.get()));
    // The filter's own readSettings sets the flag; the document hooks clear it.
    (void)filter.GColorSmartFilter::readSettings(start->state());
    const MHandle<GCommand> end(new GDocumentEnd);
    EXPECT_EQ(MHandle<GCommand>(filter.process(end.get())).get(), end.get());
    EXPECT_EQ(filter.settingsRead(), 0);
    // Both hooks are given null, so they have to answer 0 without using the command.
    EXPECT_EQ(filter.visitJobAbort(nullptr), 0);
    EXPECT_EQ(filter.visitManualDuplexFirstHalf(nullptr), 0);
    EXPECT_EQ(filter.capabilities(), 0);
}

TEST(ColorSmartFilterTest, StoresItsActiveFlagAfterThePeripheralPart)
{
    GColorSmartFilter filter("ColorSmart", nullptr, nullptr, 1107, 1);
    const std::string bytes = kv::test::storedCommand(filter);
    // The tail is 6 bytes: 4 for the version word and 2 for the flag. The checks below cut the
    // text at the same place.
    EXPECT_EQ(bytes.size(), 6 + filter.binaryStoreSize());
    // Version 1, then active as a 16-bit value.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), leWord(1) + kv::test::u16(1));

    const auto back = kv::test::restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    // The class has to be settled before the static cast below, so a mismatch ends the test here.
    ASSERT_EQ(back->isA(), ClassID::GColorSmartFilter);
    EXPECT_EQ(static_cast<const GColorSmartFilter&>(*back).active(), 1);
    EXPECT_TRUE(back->isKindOf(ClassID::GPeripheral));
    // Storing the restored filter again must give the same bytes, which also covers the parts that
    // have no check of their own.
    EXPECT_EQ(kv::test::storedCommand(*back), bytes);

    // Another version keeps active as constructed.
    std::string other = bytes.substr(0, bytes.size() - 6) + leWord(2);
    // The text now ends right after version word 2, with no flag left to read. The 1 of the
    // original is gone, and the restored filter shows the 0 it was built with.
    const auto kept = kv::test::restoredCommand(other);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(static_cast<const GColorSmartFilter&>(*kept).active(), 0);
}

}  // namespace
