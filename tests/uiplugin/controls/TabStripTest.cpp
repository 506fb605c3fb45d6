// The owner-drawn tab strip and its control on a page: tab geometry and the
// lines drawn, the five-tab limit, cut labels, arrow keys and clicks moving
// the selection into the feature, the window table, and the pictures against
// reference images.
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/pages/GPage.h"
#include "uiplugin/controls/GTabStripControl.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The second strip is always made with its feature off, so each page holds a working strip and one
// that is off.
constexpr int kStrip = 400, kOtherStrip = 401;
// Key of the first strip's value. The other strip uses kTab + 1, so neither overwrites the other's
// selection.
constexpr int32_t kTab = 0x3F20;

// Three choices, on unless told otherwise; reset puts the value to 0.
class ThreeWayFeature : public GTabStripFeature {
public:
    // Whether the feature is on is fixed for its lifetime; to test the other state a page is
    // opened with another feature.
    ThreeWayFeature(GSheetModel* model, int32_t key, bool on) : GTabStripFeature(model, key), m_on(on) { }
    int16_t choiceCount() override { return 3; }
    bool isOn() override { return m_on; }
    void reset() override { setValue(0); }

private:
    bool m_on;
};

// Builds a page with two strips on a bare dialog. The page owns the controls and the dialog only
// points to the page, which decides the order in which both are taken down.
class TabStripTest : public kv::test::SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        if (HasFatalFailure()) return;
        // The tab labels come from this library, so it is loaded before any strip is made and
        // freed after the page is gone.
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
        // Starts on the second choice, so that a page opening on the first tab visibly changes the
        // value to 0.
        put(kTab, 1);
        put(kTab + 1, 0);
    }

    void TearDown() override
    {
        // The window goes first, because its procedure still works with the page while it is being
        // destroyed.
        if (m_dialog) DestroyWindow(m_dialog);
        m_page.reset();
        GUIResources::freeResourceLibrary();
        SheetHarness::TearDown();
    }

    // May be called again within a test once the old dialog is destroyed. A narrow stripWidth
    // forces labels to be cut.
    void open(bool on = true, int16_t stripWidth = 200)
    {
        m_template = kv::test::DialogBuilder(u"Paper", 260, 120, WS_POPUP)
                         .add(kStrip, u"Static", u"", SS_OWNERDRAW | SS_NOTIFY, 0, 0, stripWidth, 40)
                         .add(kOtherStrip, u"Static", u"", SS_OWNERDRAW | SS_NOTIFY, 0, 60, 200, 40)
                         .bytes();
        m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
        const GDialogControl::Item items[] = {{kStrip, 0}, {0, 0}};
        const GDialogControl::Item others[] = {{kOtherStrip, 0}, {0, 0}};
        auto control =
            std::make_unique<GTabStripControl>(std::make_unique<ThreeWayFeature>(m_model.get(), kTab, on), items);
        auto other = std::make_unique<GTabStripControl>(
            std::make_unique<ThreeWayFeature>(m_model.get(), kTab + 1, false), others);
        // The pointers are taken before the controls move into the page. They are valid only until
        // m_page is reset.
        m_control = control.get();
        m_other = other.get();
        m_page->addControl(std::move(control));
        m_page->addControl(std::move(other));
        // The page travels as the creation parameter, which reaches pageProcedure with
        // WM_INITDIALOG.
        m_dialog = CreateDialogIndirectParamA(
            nullptr, m_template.data(), nullptr, &GPage::pageProcedure, reinterpret_cast<LPARAM>(m_page.get()));
        // On failure this leaves only open(), so a caller that goes on with the dialog has to
        // check HasFatalFailure itself.
        ASSERT_NE(m_dialog, nullptr);
    }

    // The page's owner-drawn items drawn as on a screen.
    void render()
    {
        // Rendering makes the items draw themselves; the picture is of no use here and is deleted
        // at once.
        HBITMAP picture = kv::ui::renderWindow(m_dialog);
        if (picture) DeleteObject(picture);
    }

    HWND item() const { return GetDlgItem(m_dialog, kStrip); }
    // Has the strip draw into an image of the item's size and returns the recorded drawing calls
    // as text. Only the ODS_FOCUS bit depends on the argument, so the real keyboard focus does not
    // matter.
    std::vector<std::string> drawnLines(bool focus)
    {
        RECT area {};
        GetClientRect(item(), &area);
        HDC dc = kv::dc::createImageDC(area.right, area.bottom);
        DRAWITEMSTRUCT draw {ODT_STATIC, kStrip, 0, ODA_DRAWENTIRE, focus ? ODS_FOCUS : 0u, item(), dc, area, 0};
        m_control->strip().onDrawItem(draw, true);
        // The calls are copied out before the device context they belong to is deleted.
        std::vector<std::string> calls = kv::dc::recordedCalls(dc);
        DeleteDC(dc);
        return calls;
    }

    std::vector<uint8_t> m_template;
    std::unique_ptr<GPage> m_page;
    GTabStripControl* m_control = nullptr;
    GTabStripControl* m_other = nullptr;
    HWND m_dialog = nullptr;
};

// Spells a line the way the recorder does, start point first and then end point. The direction
// counts: the same line drawn backwards does not match.
std::string line(LONG x0, LONG y0, LONG x1, LONG y1)
{
    return "LineTo " + std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
        std::to_string(y1);
}

// Compares whole entries, so every coordinate has to agree.
bool contains(const std::vector<std::string>& calls, const std::string& wanted)
{
    return std::find(calls.begin(), calls.end(), wanted) != calls.end();
}

TEST_F(TabStripTest, ThreeTabsWithTheSecondSelectedDrawItTwoPixelsLarger)
{
    open();
    GOwnerDrawTabStrip& strip = m_control->strip();
    ASSERT_EQ(strip.count(), 3);
    // The page always opens on the first tab.
    EXPECT_EQ(strip.selection(), 0);
    EXPECT_EQ(read(kTab), 0);
    // Selects the middle tab, so that there is an unselected neighbour on either side to measure
    // against.
    strip.select(1);
    EXPECT_EQ(strip.label(0).str(), u"Paper");
    EXPECT_EQ(strip.label(1).str(), u"Sizes");
    EXPECT_EQ(strip.label(2).str(), u"More paper choices");
    RECT first, second, third;
    strip.tabRect(0, first);
    strip.tabRect(1, second);
    strip.tabRect(2, third);
    EXPECT_EQ(first.left, 2);
    EXPECT_EQ(first.top, 2);
    // The selected tab grows by 2 pixels to the left, the right and the top. If the first tab ends
    // at 44 and the second would span 44 to 90, it is drawn from 42 to 92 and the third starts at
    // 92 - 4 + 2 = 90.
    EXPECT_EQ(second.left, first.right - 2);
    EXPECT_EQ(second.top, 0);
    EXPECT_EQ(third.left, second.right - 4 + 2);
    EXPECT_EQ(third.top, 2);
    // Holds for the short label "Paper" too: a tab is at least 42 pixels wide.
    EXPECT_GE(first.right - first.left, 42);

    const auto calls = drawnLines(true);
    // The selected tab's highlight, its shadow, and the unselected ones'
    // bottom lines; the focus frame only on the selected one.
    EXPECT_TRUE(contains(calls, line(second.left, second.bottom - 1, second.left, second.top + 2)));
    EXPECT_TRUE(contains(calls, line(second.right - 2, second.top + 2, second.right - 2, second.bottom)));
    EXPECT_TRUE(contains(calls, line(first.left, first.bottom - 1, first.right, first.bottom - 1)));
    // The selected tab has no bottom line, which leaves it open towards the area below.
    EXPECT_FALSE(contains(calls, line(second.left, second.bottom - 1, second.right, second.bottom - 1)));
    // The focus frame lies 3 pixels inside the tab at the left, top and right and 2 at the bottom.
    EXPECT_TRUE(contains(calls,
        "DrawFocusRect " + std::to_string(second.left + 3) + "," + std::to_string(second.top + 3) + "," +
            std::to_string(second.right - 3) + "," + std::to_string(second.bottom - 2)));
}

TEST_F(TabStripTest, ThePageLooksLikeItsReference)
{
    const struct {
        const char* name;
        int16_t stripWidth;
        const char16_t* firstLabel;  // null: the feature's own
    } cases[] = {
        // Three tabs with the second selected and focused above a strip whose
        // feature is off.
        {"tabstrip-second-selected", 200, nullptr},
        // The first tab's label cut to the narrow item.
        {"tabstrip-label-cut", 40, u"Extraordinarily long label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's window must be gone before open() replaces its page. Clearing the
        // handle keeps TearDown from destroying it a second time.
        if (m_dialog) DestroyWindow(m_dialog);
        m_dialog = nullptr;
        open(true, c.stripWidth);
        if (HasFatalFailure()) return;
        if (c.firstLabel) m_control->strip().setTabText(0, RWWString(c.firstLabel));
        m_control->strip().select(1);
        // The focus frame is part of the reference picture, so the item needs the real focus here.
        SetFocus(item());
        HBITMAP picture = kv::ui::renderWindow(m_dialog);
        EXPECT_TRUE(kv::test::looksLikeReference(picture, c.name));
        if (picture) DeleteObject(picture);
        EXPECT_EQ(read(kTab), 1);
    }
}

TEST_F(TabStripTest, AStripHoldsFiveTabsAndRemovingMovesTheRestDown)
{
    open();
    GOwnerDrawTabStrip& strip = m_control->strip();
    EXPECT_EQ(strip.addTab(RWWString(u"Four")), 3);
    EXPECT_EQ(strip.addTab(RWWString(u"Five")), 4);
    // A full strip also answers 4, the index of its last tab, so the answer alone does not tell
    // that "Six" was refused; the count does.
    EXPECT_EQ(strip.addTab(RWWString(u"Six")), 4);
    EXPECT_EQ(strip.count(), 5);
    strip.select(2);
    // The tabs are Paper, Sizes, More paper choices, Four and Five, with index 2 selected.
    // Removing index 1 answers 2; removing index 2, now Four, answers 0 and leaves Paper, More
    // paper choices and Five.
    EXPECT_EQ(strip.removeTab(1), 2);
    EXPECT_EQ(strip.label(1).str(), u"More paper choices");
    EXPECT_EQ(strip.removeTab(2), 0);
    EXPECT_EQ(strip.count(), 3);
}

TEST_F(TabStripTest, ALabelTooWideForTheItemIsCutAtTheEnd)
{
    open(true, 40);
    GOwnerDrawTabStrip& strip = m_control->strip();
    const std::u16string label = u"Extraordinarily long label";
    strip.setTabText(0, RWWString(label));
    std::string drawn;
    // Searches for the start of the label only, since its end is expected to be missing.
    for (const std::string& call : drawnLines(false))
        if (call.rfind("TextOut", 0) == 0 && call.find("Extra") != std::string::npos) drawn = call;
    ASSERT_FALSE(drawn.empty());
    // Takes what stands between the first and the last quotation mark of the recorded call.
    const std::string text = drawn.substr(drawn.find('"') + 1, drawn.rfind('"') - drawn.find('"') - 1);
    EXPECT_LT(text.size(), label.size());
    // The drawn text has to be a true beginning of the label. Together with the shorter length
    // this rules out a cut in the middle or at the front, as well as added dots.
    EXPECT_EQ(std::string("Extraordinarily long label").rfind(text, 0), 0u);
}

TEST_F(TabStripTest, ArrowKeysAndAClickMoveTheSelectionIntoTheFeature)
{
    open();
    render();
    EXPECT_EQ(read(kTab), 0);
    // The page is drawn after each key before the value is read, so a redraw must not undo the
    // selection either.
    EXPECT_TRUE(kv::ui::pressKey(item(), VK_RIGHT));
    render();
    EXPECT_EQ(read(kTab), 1);
    kv::ui::pressKey(item(), VK_RIGHT);
    render();
    EXPECT_EQ(read(kTab), 2);

    // At the last tab VK_RIGHT changes nothing and writes nothing.
    m_model->beginChange(nullptr);
    kv::ui::pressKey(item(), VK_RIGHT);
    render();
    EXPECT_EQ(read(kTab), 2);
    // The value was 2 before the key as well, so reading it cannot reveal a needless write; the
    // keys changed since beginChange can.
    EXPECT_TRUE(m_model->changedKeys().empty());
    m_model->endChange();

    kv::ui::pressKey(item(), VK_LEFT);
    render();
    EXPECT_EQ(read(kTab), 1);

    RECT first;
    m_control->strip().tabRect(0, first);
    // Tab 1 is selected and covers the last 2 pixels of tab 0, so the point is taken near the left
    // edge, where only tab 0 lies.
    kv::ui::clickAt(item(), {first.left + 4, first.top + 4});
    EXPECT_EQ(m_control->strip().selection(), 0);
    EXPECT_EQ(read(kTab), 0);
}

TEST_F(TabStripTest, AnOffFeatureShowsOneTabAndIsReset)
{
    // A value that has no tab in a strip of one, so it must not survive opening.
    put(kTab, 2);
    open(false);
    EXPECT_EQ(m_control->strip().count(), 1);
    EXPECT_EQ(m_control->strip().label(0).str(), u"General");
    EXPECT_EQ(read(kTab), 0);
}

TEST_F(TabStripTest, EachItemHasItsOwnEntryInTheWindowTable)
{
    open();
    EXPECT_EQ(GTabStripControl::forWindow(item()), m_control);
    EXPECT_EQ(GTabStripControl::forWindow(GetDlgItem(m_dialog, kOtherStrip)), m_other);
    // The handle is kept because item() needs the dialog, which is destroyed next. From then on it
    // serves only as a key for the lookup.
    HWND gone = item();
    DestroyWindow(m_dialog);
    m_dialog = nullptr;
    m_page.reset();
    EXPECT_EQ(GTabStripControl::forWindow(gone), nullptr);
}

TEST_F(TabStripTest, AnItemThatOutlivesItsControlGetsItsOwnProcedureBack)
{
    open();
    // A plain static item does not ask for arrow keys, so this answer shows that the control's own
    // window procedure is in place.
    EXPECT_NE(SendMessageW(item(), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
    // The dialog forgets its page first, as a page window that is kept would.
    SetWindowLongPtrW(m_dialog, DWLP_USER, 0);
    // Destroys the control while its item still exists, the reverse of the order in TearDown.
    m_page.reset();
    EXPECT_EQ(GTabStripControl::forWindow(item()), nullptr);
    // The message now has to reach the static item's original procedure. One left behind by the
    // control would work with an object that no longer exists.
    EXPECT_EQ(SendMessageW(item(), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
}

}  // namespace
