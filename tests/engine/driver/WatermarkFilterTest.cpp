/*
 * Checks when a filter lays a watermark over a page, how it shades the colour and what it does
 * with the font it borrows from the job context. The document start brings both the context and
 * the settings, so it has to pass through the filter before any page. The drawing context hands
 * out numbers for fonts and null commands for the drawn text, which makes a watermark visible as a
 * null command between a page start and its end. Its counter of open fonts shows whether each font
 * made was given back.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GNullCommand.h"
#include "engine/driver/GWatermarkFilter.h"

#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/engine/driver/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kv::test::FilterChain;
using kv::test::NewLetter;
using kv::test::PageState;

// A job context that draws watermarks: each font is a new number, each
// command a null command; what it is asked is logged.
class DrawingJobContext : public kv::test::TestJobContext {
public:
    // The request is logged before it can be refused, so heights and papers also count the refused
    // ones. 0 means no font; the numbers handed out start at 1 and cannot be mistaken for it.
    uint32_t createWatermarkFont(const WatermarkDescription& description, const GPoint& paper) override
    {
        heights.push_back(description.height);
        papers.push_back(paper);
        if (!fonts) return 0;
        ++open;
        return ++lastFont;
    }
    GCommand* makeWatermarkCommand(const RWWString& text, uint32_t, const GRGBColor&, const GMedia&, int32_t) override
    {
        texts.push_back(text);
        return new GNullCommand(0);
    }
    // Clears the caller's own handle through the pointer. A handle that is already 0 is not
    // counted, so releasing twice does not push the count below the fonts made.
    void releaseWatermarkFont(uint32_t* font) override
    {
        if (*font != 0) --open;
        *font = 0;
    }

    // Set to false, every request for a font is refused.
    bool fonts = true;
    uint32_t lastFont = 0;
    int open = 0;  // fonts made and not released
    std::vector<int32_t> heights;
    std::vector<GPoint> papers;
    std::vector<RWWString> texts;
};

// The defaults describe a watermark that is drawn on every page. An empty optional leaves its
// attribute out of the settings altogether, which is a different case from the value 0.
struct Watermark {
    std::optional<int16_t> pages = 0;  // 0 every page, 1 the first
    std::optional<int16_t> kind = 0;
    int16_t style = 0;
    int16_t red = 0, green = 0, blue = 0, shade = 128;
};

// Builds the document start with the watermark group inside its state. Only the placement and the
// kind can be left out; the other attributes are written for each document. The context given here
// is the one the filter turns to for fonts and drawing.
MHandle<GCommand> watermarkedDocument(GJobContext* context, const Watermark& w)
{
    auto* start = new GDocumentStart(u"Doc", u"out", context, 0);
    auto* group = new GAttributeComposite(eAttr_WatermarkChoice);
    if (w.pages) group->insert(new GValueAttribute(*w.pages, eAttr_WatermarkPages));
    if (w.kind) group->insert(new GValueAttribute(*w.kind, eAttr_WatermarkKind));
    group->insert(new GStringAttribute("DRAFT", eAttr_WatermarkText));
    group->insert(new GStringAttribute("DejaVu Sans", eAttr_WatermarkFont));
    group->insert(new GValueAttribute(0, eAttr_WatermarkCharSet));
    group->insert(new GValueAttribute(w.style, eAttr_WatermarkFontStyle));
    group->insert(new GValueAttribute(72, eAttr_WatermarkValue390));
    group->insert(new GValueAttribute(w.red, eAttr_WatermarkRed));
    group->insert(new GValueAttribute(w.green, eAttr_WatermarkGreen));
    group->insert(new GValueAttribute(w.blue, eAttr_WatermarkBlue));
    group->insert(new GValueAttribute(w.shade, eAttr_WatermarkShade));
    start->state()->insert(group);
    return MHandle<GCommand>(start);
}

TEST(WatermarkFilterTest, ShadesTheColourByItsComponents)
{
    // A component that is not 0 becomes 255 and one that is 0 takes the shade: 200, 10, 0 at shade
    // 100 gives 255, 255, 100. If all three are set or none is, the result is a gray of the shade,
    // and so it is for a monochrome job. A shade of 255 comes out as 232, so the paler components
    // stay apart from the full ones.
    const struct {
        int32_t red, green, blue, shade;
        bool gray;
        int32_t expected[3];
    } cases[] = {
        {200, 0, 0, 100, false, {255, 100, 100}},
        {200, 10, 0, 100, false, {255, 255, 100}},
        {0, 128, 0, 100, false, {100, 255, 100}},
        {0, 128, 0, 255, false, {232, 255, 232}},
        {0, 1, 1, 100, false, {100, 255, 255}},
        {0, 0, 9, 100, false, {100, 100, 255}},
        {9, 0, 9, 100, false, {255, 100, 255}},
        {10, 20, 30, 100, false, {100, 100, 100}},
        {0, 0, 0, 100, false, {100, 100, 100}},
        {0, 128, 0, 100, true, {100, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << " " << c.green << " " << c.blue << " " << c.shade << c.gray);
        DrawingJobContext context;
        if (c.gray) {
            // The option only counts once the context has read its settings again. The fatal check
            // makes sure the switch is on before the gray result is judged.
            context.ensureSettings()
                ->findByKey(eAttr_JobSettings)
                ->insert(new GValueAttribute(1, eAttr_RenderOption585));
            context.readJobSettings();
            ASSERT_EQ(context.monochromeSwitch(), 1);
        }
        GWatermarkFilter filter("Watermark", nullptr, nullptr, 0);
        // The filter is built without a context and gets it from this document start; the gray
        // case depends on it.
        const MHandle<GCommand> start = watermarkedDocument(&context, {});
        (void)MHandle<GCommand>(filter.process(start.get()));
        // The components are changed in place, so the filter gets copies and the table stays as it
        // is.
        int32_t r = c.red, g = c.green, b = c.blue;
        filter.shadeColor(c.shade, r, g, b);
        EXPECT_EQ((std::vector<int32_t> {r, g, b}), (std::vector<int32_t>(c.expected, c.expected + 3)));
    }
}

TEST(WatermarkFilterTest, ReadsTheDescriptionFromTheSettings)
{
    DrawingJobContext context;
    GWatermarkFilter filter("Watermark", nullptr, nullptr, 0);
    const MHandle<GCommand> start = watermarkedDocument(&context, {.style = 5, .green = 128, .shade = 100});
    (void)MHandle<GCommand>(filter.process(start.get()));
    const WatermarkDescription& d = filter.description();
    EXPECT_EQ(d.text, RWWString(u"DRAFT"));
    // The length counts the letters of DRAFT without a terminator.
    EXPECT_EQ(d.textLength, 5);
    EXPECT_EQ(d.faceName, RWWString(u"DejaVu Sans"));
    // Style 5: bold and underlined.
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.underline, 1);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.strikeOut, 0);
    // The description already holds the shaded colour: red was 0 and takes the shade of 100, green
    // was 128 and becomes 255.
    EXPECT_EQ(d.color.red(), 100);
    EXPECT_EQ(d.color.green(), 255);
    EXPECT_EQ(d.color.alpha(), 255);
}

TEST(WatermarkFilterTest, DrawsOverTheFirstPageOrEveryPage)
{
    const struct {
        int16_t pages;
        std::vector<bool> marked;  // per page
    } cases[] = {{0, {true, true, true}}, {1, {true, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        DrawingJobContext context;
        auto* filter = new GWatermarkFilter("Watermark", nullptr, nullptr, 0);
        FilterChain chain(filter);
        chain.send(watermarkedDocument(&context, {.pages = c.pages}).get());
        for (size_t i = 0; i < c.marked.size(); ++i)
            chain.page(PageState(NewLetter()));
        chain.send(new GDocumentEnd(0));

        // The pages hold nothing else, so a marked page is exactly a start, a null command and an
        // end.
        std::vector<RWClassID> expected {ClassID::GDocumentStart};
        for (const bool marked : c.marked) {
            expected.push_back(ClassID::GPageStart);
            if (marked) expected.push_back(ClassID::GNullCommand);
            expected.push_back(ClassID::GPageEnd);
        }
        expected.push_back(ClassID::GDocumentEnd);
        EXPECT_EQ(chain.recorder->classes(), expected);
        // 72 points at 600 dots: a character height of 600.
        ASSERT_FALSE(context.heights.empty());
        // The height is passed as a negative number. The paper is Letter in the same dots: 8.5 x
        // 600 = 5100 by 11 x 600 = 6600.
        EXPECT_EQ(context.heights.front(), -600);
        EXPECT_EQ(context.papers.front(), GPoint(5100, 6600));
        EXPECT_EQ(context.texts.front(), RWWString(u"DRAFT"));
        EXPECT_EQ(context.open, 0);
    }
}

TEST(WatermarkFilterTest, PagesPassUnchangedWithoutAWatermarkToDraw)
{
    // Each case changes one thing about a document that would otherwise be marked, so a null
    // command in the output points at the condition that was not honoured.
    const struct {
        const char* name;
        Watermark watermark;
        bool fonts;
        bool withMedium;
    } cases[] = {
        {"no font from the job context", {}, false, true},
        {"drawn only when the kind is 0", {.kind = 1}, true, true},
        {"kind absent", {.kind = std::nullopt}, true, true},
        {"no placement", {.pages = std::nullopt}, true, true},
        {"placement 2", {.pages = 2}, true, true},
        {"a page without a medium", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingJobContext context;
        context.fonts = c.fonts;
        auto* filter = new GWatermarkFilter("Watermark", nullptr, nullptr, 0);
        FilterChain chain(filter);
        chain.send(watermarkedDocument(&context, c.watermark).get());
        chain.page(PageState(c.withMedium ? NewLetter() : nullptr));
        EXPECT_EQ(chain.recorder->classes(),
            (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd}));
        // Whether or not a font was made before the filter decided not to draw, none may be left
        // open.
        EXPECT_EQ(context.open, 0);
    }
}

TEST(WatermarkFilterTest, TheEnginesOwnJobContextDrawsNothing)
{
    // The plain test context, without the overrides above, so what it does about fonts and drawing
    // is the inherited behaviour.
    kv::test::TestJobContext context;
    auto* filter = new GWatermarkFilter("Watermark", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(watermarkedDocument(&context, {}).get());
    chain.page(PageState(NewLetter()));
    EXPECT_EQ(chain.recorder->classes(),
        (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd}));
}

TEST(WatermarkFilterTest, AnAbortedJobReleasesTheFontAndTheMedia)
{
    // A font that stays open across pages: released only at the end.
    class KeepingContext : public DrawingJobContext {
    public:
        // Ignores the request until the end of the job. The filter's handle then keeps its value,
        // as the base class, which clears it, is not called.
        void releaseWatermarkFont(uint32_t* font) override
        {
            if (atEnd) DrawingJobContext::releaseWatermarkFont(font);
        }
        bool atEnd = false;
    };
    KeepingContext context;
    auto* filter = new GWatermarkFilter("Watermark", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(watermarkedDocument(&context, {}).get());
    chain.page(PageState(NewLetter()));
    chain.page(PageState(NewLetter()));
    // One request for two pages: the second page uses the font that is still open instead of
    // asking for another.
    EXPECT_EQ(context.heights.size(), 1u);
    EXPECT_EQ(context.open, 1);
    // Has to be set before the abort, or the release that the abort causes would be ignored like
    // the earlier ones.
    context.atEnd = true;
    chain.send(new GJobAbort(0));
    EXPECT_EQ(context.open, 0);
    EXPECT_EQ(filter->fontHandle(), 0u);
    EXPECT_EQ(filter->currentMedia(), nullptr);
}

TEST(WatermarkFilterTest, StoresItsVersionAfterThePeripheralPart)
{
    GWatermarkFilter filter("Watermark", nullptr, nullptr, 0);
    const std::string bytes = kv::test::storedCommand(filter);
    // The version is the last word stored, after a peripheral part whose length does not matter
    // here.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), kv::test::leWord(1));
    const auto back = kv::test::restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isA(), ClassID::GWatermarkFilter);
    // Storing the restored filter again must give the same bytes, which also covers fields that
    // have no check of their own.
    EXPECT_EQ(kv::test::storedCommand(*back), bytes);
}

}  // namespace
