// The page text: which pages of a document get it, its colour and angle, the
// escapes that bracket it, and where it lands on the page.
#include "driverui/GNTPrinterInterface.h"
#include "engine/driver/PrivateEscapes.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/dc/DeviceContext.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// One watermark definition of the stored list.
struct Definition {
    // Looked up with exact case: asking for "draft" finds no definition called "Draft", and then
    // nothing is drawn.
    const char* name;
    const char* text = "DRAFT";
    // Decides how the text is turned. The default 1 follows the page's diagonal, which comes to 53
    // degrees on the 480 by 660 page used here.
    int16_t angleMode = 1;
    // These are on/off switches and not intensities: a 1 turns the colour on, and how strong the
    // result looks comes from the shade.
    int16_t red = 0, green = 0, blue = 0;
    int16_t shade = 128;
};

// Working settings that choose the page text: the job's choice (382 pages,
// 381 kind, 383 name) and the stored definitions.
std::unique_ptr<GAttributeComposite> pageTextSettings(
    int16_t pages, int16_t kind, const char* name, const std::vector<Definition>& definitions, bool grey = false)
{
    // The tree has two branches under one root: the job settings with the choice, and the stored
    // definitions with the list. The driver has to join them by name, so a test can choose a name
    // that the list lacks.
    auto settings = std::make_unique<GAttributeComposite>();
    auto* job = new GAttributeComposite(eAttr_JobSettings);
    auto* choice = new GAttributeComposite(eAttr_WatermarkChoice);
    choice->insert(new GValueAttribute(pages, eAttr_WatermarkPages));
    choice->insert(new GValueAttribute(kind, eAttr_WatermarkKind));
    choice->insert(new GStringAttribute(name, eAttr_WatermarkName));
    job->insert(choice);
    // Inserted only on request, so the other tests run with the attribute absent, not present with
    // a zero.
    if (grey) job->insert(new GValueAttribute(1, eAttr_RenderOption585));
    settings->insert(job);
    auto* stored = new GAttributeComposite(eAttr_StoredDefinitions);
    auto* list = new GAttributeComposite(eAttr_WatermarkList);
    for (const Definition& d : definitions) {
        // Each definition goes in under the same key 0, so the name attribute is what tells them
        // apart.
        auto* definition = new GAttributeComposite(0);
        definition->insert(new GStringAttribute(d.name, eAttr_WatermarkDefinitionName));
        definition->insert(new GStringAttribute(d.text, eAttr_WatermarkText));
        definition->insert(new GStringAttribute("DejaVu Sans", eAttr_WatermarkFont));
        definition->insert(new GValueAttribute(1, eAttr_WatermarkFontStyle));
        definition->insert(new GValueAttribute(48, eAttr_WatermarkValue390));
        definition->insert(new GValueAttribute(d.angleMode, eAttr_WatermarkValue393));
        definition->insert(new GValueAttribute(0, eAttr_WatermarkValue394));
        definition->insert(new GValueAttribute(d.red, eAttr_WatermarkRed));
        definition->insert(new GValueAttribute(d.green, eAttr_WatermarkGreen));
        definition->insert(new GValueAttribute(d.blue, eAttr_WatermarkBlue));
        definition->insert(new GValueAttribute(d.shade, eAttr_WatermarkShade));
        list->insert(definition);
    }
    stored->insert(list);
    settings->insert(stored);
    return settings;
}

// Builds the line expected from the recording context for one override escape: a fixed prefix,
// then the record's bytes as lower-case hex in groups of four. Bytes 01 00 00 00 ff would read "
// 01000000 ff". The record itself comes from the driver's own PrivateEscape, so the tests check
// when it is sent and with which phase and colour, not its layout.
std::string escapeLine(uint32_t phase, COLORREF color)
{
    const auto record = PrivateEscape::record(PrivateEscape::kColourOverrideGuard, phase, color);
    std::string line = "ExtEscape 0x630AA6FA";
    // Exactly enough for the longest piece: one space, two hex digits and the terminator.
    char pair[4];
    for (size_t i = 0; i < record.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%s%02x", i % 4 == 0 ? " " : "", record[i]);
        line += pair;
    }
    return line;
}

// Plays spooler document events to an acquired driver over a recording image context, so a test
// can look at both the calls made and the pixels left behind.
class PageTextTest : public kv::test::AcquiredDriverHarness {
protected:
    void TearDown() override
    {
        // The member initializer made the context before SetUp ran, so the fixture has to delete
        // it itself, ahead of the base class's own tear-down.
        DeleteDC(m_dc);
        AcquiredDriverHarness::TearDown();
    }

    int event(int code) { return m_driver->documentEvent(m_printer, m_dc, code, 0, nullptr, 0, nullptr); }

    // A document of `pages` pages: for each, the page-text calls recorded
    // at its end (escapes and text).
    std::vector<std::vector<std::string>> playPages(int pages)
    {
        // The start of the document answers 0, while the page events below answer
        // DOCUMENTEVENT_SUCCESS.
        EXPECT_EQ(event(DOCUMENTEVENT_STARTDOCPOST), 0);
        std::vector<std::vector<std::string>> drawn;
        for (int page = 0; page < pages; ++page) {
            EXPECT_EQ(event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
            // The recorded list keeps growing through the document, so the length just before the
            // page end marks where this page's calls begin. Anything recorded during the page
            // start is left out.
            const size_t before = kv::dc::recordedCalls(m_dc).size();
            EXPECT_EQ(event(DOCUMENTEVENT_ENDPAGE), DOCUMENTEVENT_SUCCESS);
            const auto calls = kv::dc::recordedCalls(m_dc);
            std::vector<std::string> lines;
            for (size_t i = before; i < calls.size(); ++i)
                if (calls[i].rfind("ExtEscape", 0) == 0 || calls[i].rfind("TextOut", 0) == 0) lines.push_back(calls[i]);
            drawn.push_back(lines);
        }
        return drawn;
    }

    // A page of the shape of a letter page at 600 dots per inch, smaller.
    HDC m_dc = kv::dc::createImageDC(480, 660);
};

TEST_F(PageTextTest, TheSettingsChooseWhichPagesGetTheText)
{
    const std::vector<Definition> definitions {{"Other"}, {"Draft"}};
    const struct {
        const char* what;
        int16_t pages, kind;
        const char* name;
        // One flag per page of the three-page document played for the case.
        std::vector<bool> drawn;
    } cases[] = {
        {"first page only", 1, 0, "Draft", {true, false, false}},
        {"every page", 0, 0, "Draft", {true, true, true}},
        {"no such pages value", 2, 0, "Draft", {false, false, false}},
        {"another kind of page text", 0, 1, "Draft", {false, false, false}},
        {"a name no definition has", 0, 0, "draft", {false, false, false}},
        {"no name", 0, 0, "", {false, false, false}},
    };
    // One driver and one context serve all cases in turn. A drawn page must give exactly three
    // lines (override on, text, override off) and an undrawn page none, so an escape without its
    // text would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // release() gives up the tree here, so the test must not touch or delete it after this
        // call.
        m_driver->setSettings(pageTextSettings(c.pages, c.kind, c.name, definitions).release());
        const auto pages = playPages(3);
        for (size_t page = 0; page < pages.size(); ++page)
            EXPECT_EQ(pages[page].size(), c.drawn[page] ? 3u : 0u) << "page " << page + 1;
    }
}

TEST_F(PageTextTest, ADrawnPageBracketsTheTurnedTextWithTheColourOverride)
{
    m_driver->setSettings(pageTextSettings(1, 0, "Draft", {{"Draft", "DRAFT", 1, 1, 0, 0, 255}}).release());
    const auto pages = playPages(1);
    ASSERT_EQ(pages.size(), 1u);
    // Only red is on, so its channel is 255 and the other two take the shade. The stored shade is
    // 255, but red alone is limited to 232, which keeps the text from vanishing into white paper.
    const COLORREF red = RGB(255, 232, 232);
    ASSERT_NE(m_driver->pageText(), nullptr);
    EXPECT_EQ(m_driver->pageText()->color, red);
    // The font counts in tenths of a degree: atan(660 / 480) is 53.97 degrees, cut to 53, times
    // ten.
    EXPECT_EQ(m_driver->pageText()->font.lfEscapement, 530);
    EXPECT_EQ(m_driver->pageText()->font.lfWeight, FW_BOLD);
    const POINT at = m_driver->pageText()->position;
    // The order matters: phase 1 must come before the text and phase 0 after it, both with the
    // same colour. The position is taken from the driver, and the pixel check below tests whether
    // it is a sensible one.
    EXPECT_EQ(pages[0],
        (std::vector<std::string> {escapeLine(1, red),
            "TextOut " + std::to_string(at.x) + "," + std::to_string(at.y) + " \"DRAFT\" turned 530",
            escapeLine(0, red)}));

    // The text lies about the page's centre, turned up towards the right:
    // its ink spans more height than one line of it.
    const auto image = kv::dc::imageOf(kv::dc::targetBitmap(m_dc));
    // The box starts inside out, so the first inked pixel sets all four edges. On a blank page
    // right stays -1, which the ASSERT_GE after the loops catches before the centre is worked out.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.pixels[static_cast<size_t>(y) * image.width + x] != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // Half of 480 is 240 and half of 660 is 330; 12 pixels either way allow for the shape of the
    // glyphs.
    EXPECT_NEAR((left + right) / 2, 240, 12);
    EXPECT_NEAR((top + bottom) / 2, 330, 12);
    EXPECT_GT(bottom - top, 2 * 64);
    // The context's own state is given back.
    EXPECT_EQ(GetBkMode(m_dc), OPAQUE);
    EXPECT_EQ(GetTextColor(m_dc), RGB(0, 0, 0));
}

TEST_F(PageTextTest, TheEscapementFollowsTheAngleModeAndThePageShape)
{
    // Modes 0 and 9 give 0 even with an angle of 45, so the angle counts in mode 4 only. Modes 1
    // and 3 depend on the page's proportions and not its size: 660 / 480 equals 6600 / 4800, so
    // both pages give 53. The results are whole degrees, not the font's tenths.
    const struct {
        int16_t mode, angle;
        int width, height;
        int degrees;
    } cases[] = {
        {0, 45, 4800, 6600, 0},
        {1, 0, 4800, 6600, 53},  // atan(1.375) is 53.97 degrees
        {2, 0, 4800, 6600, 90},
        {3, 0, 4800, 6600, 306},  // -53.97 + 360
        {4, 45, 4800, 6600, 45},
        {1, 0, 480, 660, 53},
        {9, 45, 4800, 6600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " on " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(GNTPrinterInterface::pageTextEscapement(c.mode, c.angle, c.width, c.height), c.degrees);
    }
}

TEST_F(PageTextTest, TheColourFollowsTheColoursOnAndTheShade)
{
    // A colour that is on holds its channels at 255 and the others take the shade: green and blue
    // at shade 50 give (50, 255, 255). With all three on, none on, or grey set, every channel
    // takes the shade. The limit of 232 applies to red alone; green alone at shade 255 comes out
    // white.
    const struct {
        bool grey, red, green, blue;
        int16_t shade;
        COLORREF color;
    } cases[] = {
        {false, true, false, false, 255, RGB(255, 232, 232)},
        {false, true, false, false, 100, RGB(255, 100, 100)},
        {false, false, true, false, 255, RGB(255, 255, 255)},
        {false, false, false, true, 50, RGB(50, 50, 255)},
        {false, true, true, false, 50, RGB(255, 255, 50)},
        {false, false, true, true, 50, RGB(50, 255, 255)},
        {false, true, false, true, 50, RGB(255, 50, 255)},
        {false, true, true, true, 50, RGB(50, 50, 50)},
        {false, false, false, false, 70, RGB(70, 70, 70)},
        {true, true, false, false, 70, RGB(70, 70, 70)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.grey) + std::to_string(c.red) + std::to_string(c.green) + std::to_string(c.blue) +
            " shade " + std::to_string(c.shade));
        EXPECT_EQ(GNTPrinterInterface::pageTextColor(c.grey, c.red, c.green, c.blue, c.shade), c.color);
    }
}

TEST_F(PageTextTest, GreySettingsDrawTheTextInTheShade)
{
    // Red is switched on, yet grey wins, so all three channels are the shade 90. Angle mode 2 is
    // upright, 90 degrees, hence 900 in the font.
    m_driver->setSettings(pageTextSettings(0, 0, "Draft", {{"Draft", "DRAFT", 2, 1, 0, 0, 90}}, true).release());
    (void)playPages(1);
    ASSERT_NE(m_driver->pageText(), nullptr);
    EXPECT_EQ(m_driver->pageText()->color, RGB(90, 90, 90));
    EXPECT_EQ(m_driver->pageText()->font.lfEscapement, 900);
}

}  // namespace
