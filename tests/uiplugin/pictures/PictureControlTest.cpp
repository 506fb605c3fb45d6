// The printer picture on owner-drawn items of two pages of one sheet: the
// memory context they share, the overlay that follows key 320, the regions
// a click selects and marks in green, and the colour mode label.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/features/GColorSmartFeature.h"
#include "uiplugin/pictures/GDevicePicture.h"
#include "uiplugin/pictures/GPictureContext.h"
#include "uiplugin/pictures/GPictureControl.h"
#include "uiplugin/controls/GStaticLabel.h"
#include "uiplugin/features/GValueFeature.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::test {
namespace {

// Drives picture controls and colour mode labels on bare dialogs and judges them by the pixels
// shown, the label text and the values left in the settings tree. A test writes a setting,
// refreshes the control, draws it and then reads points relative to the picture's origin; clicks
// go the other way, from a cursor position to a stored paper source. Picture controls on different
// pages share one memory context, so several tests also watch its user count and its device
// context. The fixture loads a resource library before a control is built, and two tests swap it
// for the driver's own.
constexpr int kItem = 2021;
// Colours are written 0xRRGGBB, the order in which pixel() returns them, and not in the 0xBBGGRR
// order of a COLORREF.
constexpr uint32_t kBlack = 0x000000, kGrey = 0xC0C0C0, kGreen = 0x00FF00, kBlue = 0x0000FF;
// The {0, 0} entry closes the list, since no count is passed along with it.
const GDialogControl::Item kItems[] = {{kItem, 606}, {0, 0}};

class PictureControlTest : public SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so the failure
        // has to be asked for before the tree is written.
        if (HasFatalFailure()) return;
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
        // Source 7 is neither of the sources that the clicks below store (6 and 1), so reading 7
        // afterwards proves that a click changed nothing.
        put(eAttr_PaperSource, 7);
        put(eAttr_Key320, 0);
    }
    void TearDown() override
    {
        // The controls go first, while their pages, the library and the model they were built on
        // still exist; the base class comes last because the model belongs to it.
        m_controls.clear();
        for (HWND page : m_pages)
            DestroyWindow(page);
        GUIResources::freeResourceLibrary();
        SheetHarness::TearDown();
    }

    // A page with one owner-drawn item, and a picture control attached to it.
    GPictureControl& addPicture(int interactive)
    {
        // The bytes are needed only while the dialog is being created, so a second page may
        // overwrite those of the first.
        m_template =
            DialogBuilder(u"Page", 200, 180, WS_POPUP).add(kItem, u"Button", u"", BS_OWNERDRAW, 5, 5, 190, 170).bytes();
        HWND page = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        EXPECT_NE(page, nullptr);
        m_pages.push_back(page);
        m_controls.push_back(
            std::make_unique<GPictureControl>(std::make_unique<GDevicePicture>(m_model.get()), kItems, interactive));
        // Attaching needs the finished dialog, because the control works on the page's item by its
        // id; itemOf() then finds the page again through window().
        m_controls.back()->attach(page);
        // The reference stays good when later pages are added: a growing vector moves the
        // unique_ptr, not the control it owns.
        return *m_controls.back();
    }
    // Answers nothing but WM_INITDIALOG, so the page does not pass WM_DRAWITEM or WM_COMMAND on to
    // the control. draw() and click() call handleMessage themselves for that reason.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    static HWND itemOf(GPictureControl& control) { return GetDlgItem(control.window(), kItem); }

    // Draws the whole item as the page's WM_DRAWITEM would.
    static void draw(GPictureControl& control)
    {
        HWND item = itemOf(control);
        DRAWITEMSTRUCT drawn {};
        drawn.CtlType = ODT_BUTTON;
        drawn.CtlID = kItem;
        drawn.itemAction = ODA_DRAWENTIRE;
        drawn.hwndItem = item;
        // The message carries a device context that its sender owns, so it is fetched here and
        // released once the control has drawn.
        drawn.hDC = GetDC(item);
        GetClientRect(item, &drawn.rcItem);
        control.handleMessage(WM_DRAWITEM, kItem, reinterpret_cast<LPARAM>(&drawn));
        ReleaseDC(item, drawn.hDC);
    }

    // The colour at a point of the picture (relative to its origin).
    static uint32_t pixel(GPictureControl& control, int x, int y)
    {
        // The picture does not have to start at the item's corner; adding its origin lets the
        // tests name points in the picture's own coordinates.
        const POINT origin = control.regions().origin();
        HBITMAP shown = kv::ui::windowImage(itemOf(control));
        // The pixels are copied out before the bitmap is deleted, and the checks below work on
        // that copy.
        const kv::dc::Image image = kv::dc::imageOf(shown);
        DeleteObject(shown);
        const int px = origin.x + x, py = origin.y + y;
        EXPECT_TRUE(px >= 0 && py >= 0 && px < image.width && py < image.height) << px << "," << py;
        // EXPECT_TRUE does not stop the function, so a point outside the image must leave here
        // before the index is formed. 0xDEAD equals none of the named colours.
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 0xDEAD;
        // The mask drops the top byte, which is no part of the colour. Rows follow one another
        // without a gap, so a point lies at y * width + x.
        return image.pixels.at(static_cast<size_t>(py) * image.width + px) & 0xFFFFFF;
    }

    // A click at a point of the picture: the cursor goes there, then the
    // item's click arrives.
    static int click(GPictureControl& control, int x, int y)
    {
        // WM_COMMAND has no room for a position, so the control has to take it from the cursor.
        // The point goes from picture to item to screen coordinates before the message is sent;
        // the result is 1 for a hit and 0 for a miss.
        const POINT origin = control.regions().origin();
        POINT at {origin.x + x, origin.y + y};
        ClientToScreen(itemOf(control), &at);
        SetCursorPos(at.x, at.y);
        return control.handleMessage(WM_COMMAND, MAKEWPARAM(kItem, BN_CLICKED), 0);
    }

    std::vector<uint8_t> m_template;
    // Owned here: TearDown destroys these windows, so a test that creates a page must add it.
    std::vector<HWND> m_pages;
    std::vector<std::unique_ptr<GPictureControl>> m_controls;
};

TEST_F(PictureControlTest, TwoPagesShareOneMemoryBitmapAndTheSecondKeepsItsPictureWhenTheFirstGoes)
{
    GPictureControl& first = addPicture(0);
    GPictureControl& second = addPicture(0);
    GPictureContext* shared = first.regions().sharedContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second.regions().sharedContext(), shared);
    EXPECT_EQ(shared->users, 2);
    ASSERT_NE(shared->dc, nullptr);
    // Kept by value, to show later that the second control still uses this very context and not
    // one made anew.
    const HDC dc = shared->dc;
    draw(first);
    EXPECT_EQ(pixel(first, 27, 70), kBlack);

    // Destroys the control behind first, so that reference must not be used from here on; second
    // is untouched.
    m_controls.erase(m_controls.begin());
    EXPECT_EQ(shared->users, 1);
    EXPECT_EQ(shared->dc, dc);
    draw(second);
    EXPECT_EQ(pixel(second, 27, 70), kBlack) << "the box's outline";
    EXPECT_EQ(pixel(second, 80, 78), kGrey) << "inside the box";
}

TEST_F(PictureControlTest, KeyThreeTwentyBringsTheOverlayAtTheNextDrawing)
{
    GPictureControl& picture = addPicture(0);
    const HDC dc = picture.regions().sharedContext()->dc;
    draw(picture);
    // Samples the point before the overlay covers it. The value is also the page's plain
    // background, with which the corner at 2,2 is compared later.
    const uint32_t face = pixel(picture, 15, 15);
    EXPECT_NE(face, kBlue);

    put(eAttr_Key320, 1);
    // The new setting reaches the picture through a refresh; drawing follows as a separate step,
    // as on a real page.
    picture.refresh(1);
    draw(picture);
    EXPECT_EQ(pixel(picture, 15, 15), kBlue) << "the overlay's block";
    EXPECT_EQ(pixel(picture, 27, 70), kBlack) << "the printer shows through the overlay's background";
    EXPECT_EQ(pixel(picture, 2, 2), face) << "the background stays the button face";
    EXPECT_EQ(picture.regions().sharedContext()->dc, dc) << "the memory context is kept";
    EXPECT_EQ(picture.regions().sharedContext()->drawnFlags, 8);
}

TEST_F(PictureControlTest, AClickOnAnInteractivePictureSelectsTheSourceAndMarksItsSpot)
{
    GPictureControl& picture = addPicture(1);
    // The points pin down the first and last pixel of two regions: x 28 to 111 with y 62 to 85
    // selects source 6, and the same x with y 112 to 131 selects source 1. The spot is the same
    // for each point of a region.
    const struct {
        int x, y;
        int16_t source;
        POINT spot;  // the marked point inside the box
    } cases[] = {{30, 64, 6, {80, 78}}, {110, 84, 6, {80, 78}}, {28, 62, 6, {80, 78}}, {111, 85, 6, {80, 78}},
        {30, 114, 1, {82, 126}}, {111, 131, 1, {82, 126}}, {28, 112, 1, {82, 126}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Goes back to an unmarked source, so that a case cannot pass on the selection left by the
        // one before it.
        put(eAttr_PaperSource, 7);
        picture.refresh(1);
        EXPECT_EQ(click(picture, c.x, c.y), 1);
        EXPECT_EQ(read(eAttr_PaperSource), c.source);
        // The click stores the source; the green mark appears after the picture has been refreshed
        // and drawn again.
        picture.refresh(1);
        draw(picture);
        EXPECT_EQ(pixel(picture, c.spot.x, c.spot.y), kGreen);
    }
}

TEST_F(PictureControlTest, ClicksOutsideTheRegionsOrOnThePicturesOfPageSevenThousandChangeNothing)
{
    // The points lie one pixel beyond the regions of the test above, such as x 27 and 112 or y 61
    // and 86, in the gap between the two at y 100, or below both at y 144.
    GPictureControl& interactive = addPicture(1);
    // Each region's right and bottom edges lie outside it.
    for (const POINT at : {POINT {27, 64}, POINT {112, 64}, POINT {28, 61}, POINT {28, 86}, POINT {30, 100},
             POINT {28, 111}, POINT {112, 131}, POINT {30, 132}, POINT {45, 144}}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        EXPECT_EQ(click(interactive, at.x, at.y), 0);
        EXPECT_EQ(read(eAttr_PaperSource), 7);
    }
    GPictureControl& devicePage = addPicture(0);
    // The same point selects source 6 on an interactive picture; built with 0, the control reports
    // the click as not handled.
    EXPECT_EQ(click(devicePage, 30, 64), 0);
    EXPECT_EQ(read(eAttr_PaperSource), 7);
    draw(devicePage);
    EXPECT_EQ(pixel(devicePage, 80, 78), kGrey) << "no spot is marked";
}

// The driver's own printer picture, with the lower tray laid over it: each
// source's mark fills its tray's face alone and stays inside the rectangle
// a click on that tray hits.
TEST_F(PictureControlTest, TheDriversPictureMarksEachSourceOnItsOwnTray)
{
    // SetUp has already loaded the strings library, so that one is released before the driver's
    // resources take its place. TearDown frees whichever is loaded.
    GUIResources::freeResourceLibrary();
    LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
    if (HasFatalFailure()) return;
    // Key 320 lays the lower tray over the printer, without which source 3 would have no tray to
    // mark.
    put(eAttr_Key320, 1);
    GPictureControl& picture = addPicture(1);
    const struct {
        int16_t source;
        POINT spot;
        // For sources 6 and 1 these points are one pixel beyond the left, right, top and bottom
        // edges: 27 and 112 across, 61 and 86 or 111 and 132 down.
        std::vector<POINT> outside;  // around the tray's click rectangle
    } cases[] = {
        {6, {80, 78}, {{27, 78}, {112, 78}, {80, 61}, {80, 86}}},
        {1, {82, 126}, {{27, 126}, {112, 126}, {82, 111}, {82, 132}}},
        {3, {42, 144}, {{27, 144}, {42, 134}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        put(eAttr_PaperSource, c.source);
        picture.refresh(1);
        draw(picture);
        EXPECT_EQ(pixel(picture, c.spot.x, c.spot.y), kGreen);
        for (const POINT at : c.outside)
            EXPECT_NE(pixel(picture, at.x, at.y), kGreen) << "at " << at.x << "," << at.y;
        // The cases run on one control and one memory context, so this also catches a mark left
        // over from the previous source.
        for (const auto& other : cases) {
            if (other.source == c.source) continue;
            EXPECT_NE(pixel(picture, other.spot.x, other.spot.y), kGreen) << "source " << other.source;
        }
    }
}

// The driver's own pictures that pages draw through a mask: each mask is as
// large as its picture, the picture covers its middle, and the page shows
// through at its corners.
TEST_F(PictureControlTest, TheDriversMaskedPicturesShowThePageAtTheirCorners)
{
    GUIResources::freeResourceLibrary();
    LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
    if (HasFatalFailure()) return;
    // The dialog procedure ignores WM_DRAWITEM, so the owner-drawn item shows just what the test
    // paints on it.
    m_template =
        DialogBuilder(u"Page", 120, 80, WS_POPUP).add(kItem, u"Static", u"", SS_OWNERDRAW, 5, 5, 100, 60).bytes();
    const struct {
        const char* name;
        UINT picture, mask;
    } cases[] = {
        {"effects page", 11253, 11254},
        {"colour page", 13113, 13114},
        {"About button", 11251, 11252},
        {"About dialog", 11255, 11256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND page = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(page, nullptr);
        m_pages.push_back(page);
        HWND item = GetDlgItem(page, kItem);
        RECT client {};
        GetClientRect(item, &client);
        HDC dc = GetDC(item);
        // Green serves as the page: where it is still seen after drawing, the mask let the
        // background through.
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &client, green);
        DeleteObject(green);
        ReleaseDC(item, dc);

        RECT picture {}, mask {};
        GUIResources::bitmapSize(c.picture, picture);
        GUIResources::bitmapSize(c.mask, mask);
        // The picture's size forms the indexes below; a width of 0 would turn picture.right - 1
        // into -1, so the test stops here.
        ASSERT_GT(picture.right, 0);
        ASSERT_GT(picture.bottom, 0);
        EXPECT_EQ(std::make_pair(mask.right, mask.bottom), std::make_pair(picture.right, picture.bottom));
        // A picture larger than the item would put the sampled points outside the image.
        ASSERT_LE(picture.right, client.right);
        ASSERT_LE(picture.bottom, client.bottom);
        GUIResources::drawPicture(
            item, c.picture, c.mask, GUIResources::kCentredVertically, GUIResources::kThroughMask);
        HBITMAP shown = kv::ui::windowImage(item);
        const kv::dc::Image image = kv::dc::imageOf(shown);
        DeleteObject(shown);
        auto at = [&](int x, int y) { return image.pixels.at(static_cast<size_t>(y) * image.width + x) & 0xFFFFFF; };
        // Repeats the vertical centring of the drawing: in an item 100 high, a picture 40 high
        // starts at row 30. Across, it starts at column 0.
        const int top = (client.bottom - picture.bottom) / 2;
        EXPECT_EQ(at(0, top), kGreen);
        EXPECT_EQ(at(picture.right - 1, top + picture.bottom - 1), kGreen);
        EXPECT_NE(at(picture.right / 2, top + picture.bottom / 2), kGreen);
    }
}

TEST_F(PictureControlTest, TheLastControlFreesTheSharedContext)
{
    addPicture(0);
    addPicture(0);
    GPictureContext* shared = m_controls.front()->regions().sharedContext();
    m_controls.erase(m_controls.begin());
    EXPECT_EQ(m_controls.front()->regions().sharedContext(), shared);
    m_controls.clear();
    // A picture without a control asks for the context but does not count as a user, so a newly
    // made context shows 0 users and no device context.
    GDevicePicture regions(m_model.get());
    GPictureContext* fresh = regions.sharedContext();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->users, 0) << "the last control dropped the shared context";
    EXPECT_EQ(fresh->dc, nullptr);
}

TEST_F(PictureControlTest, TheColourModeLabelNamesAutomaticForSevenToTenAndCustomOtherwise)
{
    m_template = DialogBuilder(u"Colour", 120, 40, WS_POPUP).add(13523, u"Static", u"", 0, 5, 5, 100, 12).bytes();
    HWND dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
    ASSERT_NE(dialog, nullptr);
    m_pages.push_back(dialog);
    const GDialogControl::Item items[] = {{13523, static_cast<uint32_t>(-1)}, {0, 0}};
    GStaticLabel label(std::make_unique<GValueFeature>(m_model.get(), eAttr_ColorSmartMode), items);
    label.attach(dialog);
    // 7 and 10 are the ends of the automatic range; 6 and 11 lie just outside it.
    for (const auto& [mode, text] : std::vector<std::pair<int16_t, std::u16string>> {
             {7, u"Automatic colour"}, {10, u"Automatic colour"}, {6, u"Custom colour"}, {11, u"Custom colour"}}) {
        SCOPED_TRACE(mode);
        put(eAttr_ColorSmartMode, mode);
        label.display(1);
        char16_t shown[64] {};
        GetDlgItemTextW(dialog, 13523, shown, 64);
        EXPECT_EQ(std::u16string(shown), text);
    }
}

TEST_F(PictureControlTest, TheColourSubDialogsLabelFollowsTheColourSmartSettings)
{
    // As the colour page's sub-dialog builds it: over the colour-smart
    // feature, whose mode is automatic while the document's settings equal
    // the printer's defaults.
    const GColorSmartAttribute defaults(0, 10, 11, 20, 21, 30, 31);
    MPersistentObject* configuration = m_model->configurationAccess().node();
    ASSERT_NE(configuration, nullptr);
    // removeByKey hands the detached node to the caller, who deletes it; deleting null does
    // nothing if the key was absent.
    delete configuration->removeByKey(eAttr_ColorSmartSettings);
    configuration->insert(new GColorSmartAttribute(eAttr_ColorSmartSettings, 10, 11, 20, 21, 30, 31));
    delete m_settings->removeByKey(eAttr_ColorSmart);
    // The pointer is kept so that the test can change the settings in place while the tree holds
    // them.
    auto* document = new GColorSmartAttribute(eAttr_ColorSmart, 10, 11, 20, 21, 30, 31);
    m_settings->insert(document);
    // Starts from a custom mode, so the 7 read further down must come from the comparison with the
    // defaults.
    put(eAttr_ColorSmartMode, 6);

    m_template = DialogBuilder(u"Colour", 120, 40, WS_POPUP).add(13523, u"Static", u"", 0, 5, 5, 100, 12).bytes();
    HWND dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
    ASSERT_NE(dialog, nullptr);
    m_pages.push_back(dialog);
    const GDialogControl::Item items[] = {{13523, static_cast<uint32_t>(-1)}, {0, 0}};
    GStaticLabel label(std::make_unique<GColorSmartFeature>(m_model.get()), items);
    label.attach(dialog);
    const auto shown = [dialog] {
        char16_t text[64] {};
        GetDlgItemTextW(dialog, 13523, text, 64);
        return std::u16string(text);
    };

    label.display(1);
    EXPECT_EQ(shown(), u"Automatic colour");
    EXPECT_EQ(read(eAttr_ColorSmartMode), 7);

    // A byte changed in an edit shows custom at the next refresh.
    m_model->beginChange(dialog);
    // Recording the change is what lets the unforced display(0) notice it; the edit further down
    // leaves this step out.
    ASSERT_EQ(m_model->documentSettings().recordChange(document), 1);
    // 99 is none of the default values, so the settings differ from the printer's whichever byte
    // it replaces.
    ASSERT_EQ(document->setSetting(0, 0, 99), 1);
    label.display(0);
    EXPECT_EQ(shown(), u"Custom colour");
    m_model->endChange();

    // Without a change in the edit only a forced refresh reads the settings.
    m_model->beginChange(dialog);
    // The settings equal the defaults again, but no change is recorded, so display(0) leaves the
    // old text and display(1) brings the new one.
    document->copySettings(defaults);
    label.display(0);
    EXPECT_EQ(shown(), u"Custom colour");
    label.display(1);
    EXPECT_EQ(shown(), u"Automatic colour");
    m_model->endChange();
}

}  // namespace
}  // namespace kv::test
