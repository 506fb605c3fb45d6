// The print preview on a page: clicks on the sheet turn the orientation and
// swap the binding, a click on the paper size switches the unit, a locked
// sheet ignores both; the booklet's half sheets; the watermark of a palette
// screen; the model's colours and angles.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/dc/DeviceContext.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/PaperPageHarness.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "uiplugin/preview/GPreviewDrawing.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Paints the print preview into an owner-drawn item and checks it by clicks, by cursor changes and
// by counting pixels of known colours in a snapshot. The drawing answers where its sheet and label
// lie, and the tests aim at the centres of those rectangles, so a painting has to come before a
// click. Other tests ask the preview model directly, without a window, for watermark colours,
// angles, paper sizes and changes. Both ways read the one settings tree that the tests write.
constexpr int kPreview = 1070;
const GDialogControl::Item kPreviewItems[] = {{kPreview, 901}, {0, 0}};
// Written 0xRRGGBB: the 255, 232, 232 that a pure red watermark takes at shade 255, as the colour
// table further down shows.
constexpr uint32_t kPaleRed = 0xFFE8E8;

class PreviewTest : public kv::test::PaperPageHarness {
protected:
    // The preview alone on a page of its own, 200 by 260 pixels, painted.
    void show()
    {
        // The page takes over the control, and m_drawing is a borrowed pointer to it for asking
        // its rectangles.
        m_drawing =
            add(std::make_unique<GPreviewDrawing>(std::make_unique<GPreviewModel>(m_model.get()), kPreviewItems));
        openOwn(kv::test::DialogBuilder(u"Preview", 200, 200, WS_POPUP)
                    .add(kPreview, u"Static", u"", SS_OWNERDRAW | SS_NOTIFY, 0, 0, 100, 100)
                    .bytes());
        ASSERT_NE(item(kPreview), nullptr);
        // Dialog units depend on the font, so the item gets a fixed size in pixels. No repaint is
        // asked for, because paint() follows.
        MoveWindow(item(kPreview), 0, 0, 200, 260, FALSE);
        paint();
    }

    // Draws the item afresh and keeps a snapshot of it in m_picture. The previous snapshot is
    // deleted here, so neither its handle nor the returned one may be used after the next call,
    // and the caller must not delete what it gets.
    HBITMAP paint()
    {
        if (m_picture) DeleteObject(m_picture);
        // Called for the drawing it brings about; its own bitmap is dropped, and the snapshot is
        // taken from the window afterwards.
        HBITMAP rendered = kv::ui::renderWindow(item(kPreview));
        if (rendered) DeleteObject(rendered);
        m_picture = kv::ui::windowImage(item(kPreview));
        return m_picture;
    }

    void TearDown() override
    {
        if (m_picture) DeleteObject(m_picture);
        PaperPageHarness::TearDown();
    }

    // Halves round down for positive edges: 0 to 199 gives 99.
    static POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // A watermark definition of that text in the settings' list, selected.
    void selectWatermark(const char* text, int16_t shade, int16_t red, int16_t green, int16_t blue)
    {
        // The list is made at the first call and found again later, so further calls add
        // definitions beside the earlier ones.
        auto* list = dynamic_cast<GAttributeComposite*>(m_settings->findByKey(eAttr_WatermarkList));
        if (!list) {
            list = new GAttributeComposite(eAttr_WatermarkList);
            m_settings->insert(list);
        }
        auto* definition = new GAttributeComposite(eAttr_Key380);
        // Name and text are the same string. The selection at the end goes by the name, so it
        // picks the definition built here.
        definition->insert(new GStringAttribute(text, eAttr_WatermarkDefinitionName));
        definition->insert(new GStringAttribute(text, eAttr_WatermarkText));
        definition->insert(new GStringAttribute("Arial", eAttr_WatermarkFont));
        const std::pair<int32_t, int16_t> values[] = {{eAttr_WatermarkCharSet, 0}, {eAttr_WatermarkFontStyle, 1},
            {eAttr_WatermarkValue390, 150}, {eAttr_WatermarkValue393, 1}, {eAttr_WatermarkValue394, 0},
            {eAttr_WatermarkShade, shade}, {eAttr_WatermarkRed, red}, {eAttr_WatermarkGreen, green},
            {eAttr_WatermarkBlue, blue}};
        for (const auto& [key, value] : values)
            definition->insert(new GValueAttribute(value, key));
        // From here on the tree holds the definition, which is why nothing in this method deletes
        // it.
        list->insert(definition);
        putString(eAttr_WatermarkName, text);
    }

    // Counts exact matches in the last snapshot. The rectangle is cut to the image, and its right
    // and bottom edges are not counted, so neighbouring rectangles do not count a pixel twice.
    int count(uint32_t colour, const RECT& within) const
    {
        const kv::dc::Image image = kv::dc::imageOf(m_picture);
        int found = 0;
        for (int y = std::max<int>(within.top, 0); y < std::min<int>(within.bottom, image.height); ++y)
            for (int x = std::max<int>(within.left, 0); x < std::min<int>(within.right, image.width); ++x)
                found += image.pixels[static_cast<size_t>(y) * image.width + x] == colour;
        return found;
    }

    // The journal holds other kinds of entries too; this keeps the cursor changes, in the order
    // they happened.
    std::vector<std::string> cursors() const
    {
        std::vector<std::string> told;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "cursor") told.push_back(entry.text);
        return told;
    }

    GPreviewDrawing* m_drawing = nullptr;
    // Owned: paint() replaces it and TearDown deletes the last one.
    HBITMAP m_picture = nullptr;
};

// Portrait turns to 90 and back to 0, 180 turns to 90; every turn swaps a
// binding of 1 or 2 so that it stays on the same edge, and leaves others.
TEST_F(PreviewTest, AClickOnTheSheetTurnsTheOrientationAndSwapsTheBinding)
{
    const struct {
        int16_t orientation, duplex;
        // The state after each click in turn. The first row starts at 0 with binding 1, becomes 90
        // with 2, and the second click brings back 0 with 1. Bindings 0 and 3 stay as they are.
        std::vector<std::pair<int16_t, int16_t>> afterClicks;
    } cases[] = {
        {0, 1, {{90, 2}, {0, 1}}},
        {180, 2, {{90, 1}, {0, 2}}},
        {270, 0, {{0, 0}}},
        {90, 3, {{0, 3}}},
    };
    put(eAttr_Orientation, 0);
    put(eAttr_Duplex, 0);
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        put(eAttr_Orientation, c.orientation);
        put(eAttr_Duplex, c.duplex);
        for (const auto& [orientation, duplex] : c.afterClicks) {
            // A turn changes the sheet's shape, so its rectangle is up to date only after a new
            // painting.
            paint();
            ASSERT_GT(m_drawing->sheetRect().right, m_drawing->sheetRect().left);
            kv::ui::clickAt(item(kPreview), centre(m_drawing->sheetRect()));
            EXPECT_EQ(read(eAttr_Orientation), orientation);
            EXPECT_EQ(read(eAttr_Duplex), duplex);
        }
    }
    // Beside the sheet and the label nothing changes.
    paint();
    // The last case left the orientation at 0, so a click taken for the sheet would show up as 90.
    kv::ui::clickAt(item(kPreview), {2, 2});
    EXPECT_EQ(read(eAttr_Orientation), 0);
}

TEST_F(PreviewTest, AClickOnThePaperSizeStoresTheOtherUnit)
{
    locale(1, u".");
    delete m_settings->removeByKey(eAttr_MeasurementUnit);
    // With 0 stored, the unit shown comes from the locale set above. The first click therefore has
    // inches to turn from and stores 2, the second stores 1; neither goes back to 0.
    put(eAttr_MeasurementUnit, 0);
    show();
    const RECT label = m_drawing->labelRect();
    ASSERT_GT(label.right, label.left);
    EXPECT_GE(label.top, m_drawing->sheetRect().bottom);
    kv::ui::clickAt(item(kPreview), centre(label));
    EXPECT_EQ(read(eAttr_MeasurementUnit), 2) << "inches were shown; millimetres are stored";
    kv::ui::clickAt(item(kPreview), centre(label));
    EXPECT_EQ(read(eAttr_MeasurementUnit), 1);
}

TEST_F(PreviewTest, TheHandShowsOverTheSheetAndTheLabelOnly)
{
    show();
    const struct {
        POINT at;
        const char* cursor;
    } cases[] = {
        {centre(m_drawing->sheetRect()), "libKVQMRES.so #11270"},
        {centre(m_drawing->labelRect()), "libKVQMRES.so #11270"},
        {{2, 2}, "system 32512"},
    };
    for (const auto& c : cases) {
        // Setting the cursor is itself a cursor change, so the journal is cleared after it; what
        // is read below then comes from the message alone.
        SetCursor(nullptr);
        kv::ui::clearJournal();
        POINT screen = c.at;
        ClientToScreen(item(kPreview), &screen);
        // WM_SETCURSOR brings no position, so the cursor has to be on the spot, in screen
        // coordinates, before the message is sent.
        SetCursorPos(screen.x, screen.y);
        SendMessageW(
            m_dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(item(kPreview)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(cursors(), std::vector<std::string> {c.cursor}) << c.at.x << "," << c.at.y;
    }
}

class LockedPreviewTest : public PreviewTest {
protected:
    // Set in the constructor because that runs before SetUp, so the flag is in place when the
    // sheet is prepared.
    LockedPreviewTest() { m_sheetFlags = 1; }
};

TEST_F(LockedPreviewTest, ALockedSheetShowsNoHandAndIgnoresClicks)
{
    // Known values to start from: on an unlocked sheet the two clicks below would change the
    // orientation and the unit.
    put(eAttr_Orientation, 0);
    put(eAttr_MeasurementUnit, 1);
    show();
    SetCursor(nullptr);
    kv::ui::clearJournal();
    POINT screen = centre(m_drawing->sheetRect());
    ClientToScreen(item(kPreview), &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(m_dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(item(kPreview)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The point is the centre of the sheet, where an unlocked preview shows the hand.
    EXPECT_EQ(cursors(), std::vector<std::string> {"system 32512"});
    kv::ui::clickAt(item(kPreview), centre(m_drawing->sheetRect()));
    kv::ui::clickAt(item(kPreview), centre(m_drawing->labelRect()));
    EXPECT_EQ(read(eAttr_Orientation), 0);
    EXPECT_EQ(read(eAttr_MeasurementUnit), 1);
}

// A booklet on big sheets: two half-sheet page images, the fold line, no
// page numbers, the watermark on the second image only.
TEST_F(PreviewTest, ABookletShowsTwoHalfSheetsWithTheFoldLine)
{
    OfferBigSheetsWithoutBookletTable();
    put(eAttr_Booklet, 1);
    put(eAttr_BookletPaperSize, 21);
    put(eAttr_Duplex, 1);
    put(eAttr_PrintOnBackSide, 1);
    put(eAttr_ColorMode, 0);
    // With this value the mark falls on the right half alone, as the two pale red counts below
    // confirm.
    put(eAttr_WatermarkPages, 1);
    selectWatermark("PROOF", 255, 255, 0, 0);
    show();
    EXPECT_TRUE(kv::test::looksLikeReference(m_picture, "preview-booklet-21", 0.01));
    const RECT sheet = m_drawing->sheetRect();
    // The fold lies at the middle of the sheet: edges at 20 and 180 would give column 100. The
    // areas counted on both sides stop short of it, so the line itself does not disturb them.
    const int middle = (sheet.left + sheet.right) / 2;
    EXPECT_EQ(count(0x0000FF, {sheet.left, sheet.top, middle - 2, sheet.bottom}), 0) << "no page number";
    EXPECT_GT(count(kPaleRed, {middle + 1, sheet.top, sheet.right, sheet.bottom}), 10);
    EXPECT_EQ(count(kPaleRed, {sheet.left, sheet.top, middle - 1, sheet.bottom}), 0);
    int folds = 0;
    // Rounding may put the line a pixel beside the computed middle, so three columns, each one
    // pixel wide, are tried and the fullest counts. The top and bottom rows are left out to keep
    // the sheet's outline away.
    for (int x = middle - 1; x <= middle + 1; ++x)
        folds = std::max(folds, count(0x808080, {x, sheet.top + 1, x + 1, sheet.bottom - 1}));
    // A dotted line fills just part of its column, so more than a third of the height is enough.
    EXPECT_GT(folds, (sheet.bottom - sheet.top) / 3) << "the dotted fold line";
}

// On a screen of 8 bits the watermark is drawn between two inversions of the
// item with its colour: the picture is that of a true-colour screen.
TEST_F(PreviewTest, APaletteScreenShowsTheWatermarkByInversion)
{
    put(eAttr_ColorMode, 0);
    selectWatermark("PROOF", 255, 255, 0, 0);
    show();
    const RECT sheet = m_drawing->sheetRect();
    const int trueColour = count(kPaleRed, sheet);
    EXPECT_GT(trueColour, 20);
    // Copied now, because the next paint() deletes the bitmap behind it.
    const kv::dc::Image before = kv::dc::imageOf(m_picture);
    // The depth is global to the screen, so it is put back right after the painting, before a
    // failing ASSERT could leave the test and pass 8 bits on to the next one.
    kv::dc::setScreenBitsPerPixel(8);
    paint();
    kv::dc::setScreenBitsPerPixel(32);
    const kv::dc::Image after = kv::dc::imageOf(m_picture);
    // The loop indexes both images by one counter, so a difference in size has to end the test
    // here.
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.pixels.size(); ++i)
        differing += before.pixels[i] != after.pixels[i];
    // Allows under one pixel in a hundred to differ: fewer than 520 of the 52000 in an image of
    // 200 by 260.
    EXPECT_LT(differing, before.pixels.size() / 100);
    EXPECT_GT(count(kPaleRed, sheet), trueColour / 2);
}

TEST_F(PreviewTest, WatermarkColoursComeFromTheShadeAndTheBaseColour)
{
    // In these rows a component of 255 stays and a lower one takes the shade: shade 128 on 255,
    // 255, 0 gives 255, 255, 128. Shade 255 would turn red into white, so the other components
    // become 232 there, while a white base stays white.
    const struct {
        int shade, red, green, blue;
        COLORREF shown;
    } cases[] = {
        {255, 255, 0, 0, RGB(255, 232, 232)},
        {255, 255, 255, 255, RGB(255, 255, 255)},
        {128, 255, 255, 0, RGB(255, 255, 128)},
        {192, 0, 255, 0, RGB(192, 255, 192)},
        {0, 0, 255, 255, RGB(0, 255, 255)},
        {160, 0, 0, 255, RGB(160, 160, 255)},
        {224, 255, 0, 255, RGB(255, 224, 255)},
        {100, 10, 20, 30, RGB(100, 100, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GPreviewModel::watermarkColour(c.shade, c.red, c.green, c.blue), c.shown)
            << c.shade << " " << c.red << "," << c.green << "," << c.blue;
}

// The model answers the settings the drawing needs; a diagonal watermark
// takes the paper's angle, and nothing shows without a selected name.
TEST_F(PreviewTest, TheModelReadsTheSettingsAndTheDiagonalAngle)
{
    GPreviewModel model(m_model.get());
    GPreviewModel::Watermark mark;
    EXPECT_FALSE(model.watermark(mark));
    selectWatermark("PROOF", 128, 255, 255, 255);
    ASSERT_TRUE(model.watermark(mark));
    // The angle of the paper's diagonal in whole degrees: the arc tangent of 6600 / 5100 is 52.3,
    // giving 52. Turned, 5100 / 6600 gives 37.7, and the expected 37 shows that the fraction is
    // cut off and not rounded.
    EXPECT_EQ(mark.angle, 52) << "Letter, 5100 by 6600 dots";
    // A white base gives a grey of the shade itself; its components do not stay at 255 as they do
    // in the mixed colours.
    EXPECT_EQ(mark.colour, RGB(128, 128, 128));
    EXPECT_EQ(mark.style, 1);
    put(eAttr_Orientation, 90);
    ASSERT_TRUE(model.watermark(mark));
    EXPECT_EQ(mark.angle, 37) << "6600 by 5100 dots";
    putString(eAttr_WatermarkName, "");
    EXPECT_FALSE(model.watermark(mark));

    int32_t w = 0, h = 0;
    EXPECT_TRUE(model.letterSpread(w, h));
    // 10200 is twice the 5100 dots of Letter's short side; the orientation is still 90 from above.
    EXPECT_EQ(std::pair(w, h), std::pair(10200, 6600)) << "two landscape Letter pages, one above the other";
    put(eAttr_PaperSize, 77);
    // A size the model cannot resolve also clears the output: w still held 10200 from the call
    // before.
    EXPECT_FALSE(model.paperSize(w, h));
    EXPECT_EQ(w, 0);
    put(eAttr_PaperSize, 8);
    EXPECT_TRUE(model.envelope());
    // Without the duplex unit a stored binding is not shown, unless printing on the back side is
    // set, as the last step does.
    put(eAttr_DuplexUnitInstalled, 0);
    put(eAttr_PrintOnBackSide, 0);
    put(eAttr_Duplex, 1);
    EXPECT_EQ(model.duplexShown(), 0);
    put(eAttr_PrintOnBackSide, 1);
    EXPECT_NE(model.duplexShown(), 0);
}

// While the editor makes a new definition (state 2) the preview shows its
// text even with no watermark selected, but not the none label.
TEST_F(PreviewTest, TheDefinitionBeingEditedShowsWithoutASelection)
{
    // Model and editor work on the same plug-in model, so what the editor stores is seen by the
    // preview without a call between the two.
    GPreviewModel model(m_model.get());
    GWatermarkDefinitions editor(m_model.get());
    GPreviewModel::Watermark mark;
    EXPECT_FALSE(model.watermark(mark));
    RWWString none;
    // The none label is loaded from the library, so the comparison holds for whatever text the
    // library gives it.
    GUIResources::loadString(11060, none);
    // States 2 and 4 show the edited text and state 1 does not. The third row has a state that
    // shows, so there the text alone hides the mark.
    const struct {
        int16_t state;
        RWWString text;
        bool shown;
    } cases[] = {
        {2, RWWString(u"ABC"), true},
        {4, RWWString(u"ABC"), true},
        {2, none, false},
        {1, RWWString(u"ABC"), false},
    };
    for (const auto& c : cases) {
        editor.setEditState(c.state);
        editor.setText(c.text);
        EXPECT_EQ(model.watermark(mark), c.shown) << c.state;
        if (c.shown) {
            EXPECT_EQ(mark.text.str(), u"ABC");
        }
    }
}

TEST_F(PreviewTest, AChangeOfAShownSettingRedraws)
{
    GPreviewModel model(m_model.get());
    for (int32_t key : {eAttr_TonerSave, eAttr_Key575, eAttr_Staple, eAttr_FitToSize, eAttr_Orientation}) {
        SCOPED_TRACE(key);
        // Written before the edit begins, so it is the starting value and does not itself count as
        // a change.
        put(key, 0);
        m_model->beginChange(nullptr);
        EXPECT_EQ(model.hasChanged(), 0);
        // 90 differs from the 0 stored above and is also a valid orientation, so one value serves
        // for each key in the list.
        EXPECT_EQ(m_model->documentSettings().setValue(key, 90), 1);
        EXPECT_EQ(model.hasChanged(), 1);
        // Closing the edit lets the next key start from hasChanged() == 0; otherwise this change
        // would still be reported.
        m_model->endChange();
    }
    // A setting the preview does not show leaves it alone.
    put(eAttr_Copies, 1);
    m_model->beginChange(nullptr);
    // The change is accepted with 1 just like those above, so the 0 that follows comes from the
    // model's choice of keys and not from a failed write.
    EXPECT_EQ(m_model->documentSettings().setValue(eAttr_Copies, 2), 1);
    EXPECT_EQ(model.hasChanged(), 0);
    m_model->endChange();
}

}  // namespace
