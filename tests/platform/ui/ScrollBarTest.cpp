// The scroll bar control: its range, page and position, and the moves a
// user makes, which reach the parent and leave the position to it.
#include "platform/ui/UiTest.h"
#include "platform/ui/WinUser.h"
#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kBar = 301, kVerticalBar = 302;

// SetScrollInfo reads just the fields the mask names, so a caller can leave the others at 0
// without resetting them on the bar.
SCROLLINFO scrollInfo(UINT mask, int minimum = 0, int maximum = 0, UINT page = 0, int position = 0)
{
    return SCROLLINFO {sizeof(SCROLLINFO), mask, minimum, maximum, page, position, 0};
}

// SB_CTL asks for the control's own range rather than that of a window's edge bar. A failed read
// is reported without ending the test, and the caller then gets zeros.
SCROLLINFO readBar(HWND bar)
{
    SCROLLINFO info = scrollInfo(SIF_ALL);
    EXPECT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
    return info;
}

TEST(ScrollBarTest, SetScrollInfoKeepsThePositionWhereAWholePageFits)
{
    HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 150, 12, parent,
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(kBar)), nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // The rows run in order on one bar, and fields a row's mask leaves out keep what earlier rows
    // set, so reordering them changes the answers. The highest position is maximum - page + 1:
    // with 25..200 and page 10, 400 ends at 191. A page is cut to the size of the range, so 500
    // becomes 200 - 25 + 1 = 176, which leaves 25 as the one position. Shrinking 0..50 to 0..20
    // with page 5 moves position 30 to 16.
    const struct {
        const char* what;
        SCROLLINFO set;
        int answer;
        int minimum, maximum;
        UINT page;
        bool enabled;
    } cases[] = {
        {"all at once", scrollInfo(SIF_ALL | SIF_DISABLENOSCROLL, 25, 200, 10, 100), 100, 25, 200, 10, true},
        {"a position past the last page", scrollInfo(SIF_POS, 0, 0, 0, 400), 191, 25, 200, 10, true},
        {"a position below the minimum", scrollInfo(SIF_POS, 0, 0, 0, -5), 25, 25, 200, 10, true},
        {"a page larger than the range", scrollInfo(SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 500), 25, 25, 200, 176,
            false},
        {"scrollable again", scrollInfo(SIF_ALL | SIF_DISABLENOSCROLL, 0, 50, 5, 30), 30, 0, 50, 5, true},
        {"a range that shrinks moves the position", scrollInfo(SIF_RANGE, 0, 20), 16, 0, 20, 5, true},
        {"no range without the flag leaves the bar enabled", scrollInfo(SIF_RANGE, 7, 7), 7, 7, 7, 1, true},
        {"a maximum below the minimum", scrollInfo(SIF_RANGE | SIF_DISABLENOSCROLL, 10, 3), 10, 10, 10, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer is the position after clamping, not the one asked for, so the same number is
        // expected from the read below.
        EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &c.set, TRUE), c.answer);
        const SCROLLINFO read = readBar(bar);
        EXPECT_EQ(read.nPos, c.answer);
        EXPECT_EQ(read.nMin, c.minimum);
        EXPECT_EQ(read.nMax, c.maximum);
        EXPECT_EQ(read.nPage, c.page);
        EXPECT_EQ(IsWindowEnabled(bar) != FALSE, c.enabled);
    }
    // Only a scroll bar control has these.
    SCROLLINFO info = scrollInfo(SIF_ALL, 0, 10, 1, 5);
    EXPECT_EQ(SetScrollInfo(parent, 0, &info, FALSE), 0);
    EXPECT_FALSE(GetScrollInfo(bar, 0, &info));
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, nullptr, FALSE), 0);
    DestroyWindow(parent);
}

// The parent of two bars that moves the horizontal one as an owner does,
// and notes every message the bars send.
struct Moves {
    std::vector<std::string> seen;
    // Starts at a value no scripted move uses, so the final check for 120 shows that a thumb track
    // message arrived.
    int trackPos = -1;
};

INT_PTR barOwner(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, so only the scroll cases, which come after
    // it, may use it.
    auto* moves = reinterpret_cast<Moves*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const SCROLLINFO info = scrollInfo(SIF_ALL, 0, 200, 10, 50);
        SetScrollInfo(GetDlgItem(dialog, kBar), SB_CTL, &info, FALSE);
        SetScrollInfo(GetDlgItem(dialog, kVerticalBar), SB_CTL, &info, FALSE);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const HWND bar = reinterpret_cast<HWND>(lParam);
        // The high word carries a position for the two thumb codes only. The bar's own position is
        // noted beside it to show that a move alone does not change it.
        moves->seen.push_back(std::string(message == WM_HSCROLL ? "h " : "v ") + std::to_string(GetDlgCtrlID(bar)) +
            " code " + std::to_string(LOWORD(wParam)) + " at " + std::to_string(HIWORD(wParam)) + " bar at " +
            std::to_string(readBar(bar).nPos));
        // The drag position has to be read while the message is being handled; it is separate from
        // nPos, which stays at 50.
        if (LOWORD(wParam) == SB_THUMBTRACK) moves->trackPos = readBar(bar).nTrackPos;
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

TEST(ScrollBarTest, AUsersMoveReachesTheParentWithTheThumbKeptOnTheBar)
{
    kv::test::DialogBuilder builder(u"Scale", 200, 80);
    builder.add(kBar, u"ScrollBar", u"", SBS_HORZ, 10, 10, 150, 10)
        .add(kVerticalBar, u"ScrollBar", u"", SBS_VERT, 170, 10, 10, 50)
        .add(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON, 10, 50, 50, 14);
    kv::ui::resetScript(2000);
    // Every scripted move gives two messages, its own code and then SB_ENDSCROLL (8), so the five
    // moves below make the ten entries expected.
    kv::ui::scriptScroll(kBar, SB_LINERIGHT);
    kv::ui::scriptScroll(kBar, SB_PAGELEFT, 123);  // no position for a page
    kv::ui::scriptScroll(kBar, SB_THUMBTRACK, 120);
    kv::ui::scriptScroll(kBar, SB_THUMBPOSITION, 400);  // the last page starts at 191
    // SB_LINELEFT and SB_LINEUP are both 0, so the code suits a vertical bar too.
    kv::ui::scriptScroll(kVerticalBar, SB_LINELEFT);
    // Comes last because OK ends the modal dialog, and DialogBoxIndirectParamA returns only then.
    kv::ui::scriptPress(IDOK);
    Moves moves;
    EXPECT_EQ(
        DialogBoxIndirectParamA(nullptr, builder.bytes().data(), nullptr, barOwner, reinterpret_cast<LPARAM>(&moves)),
        IDOK);
    kv::ui::disarmScript();
    EXPECT_EQ(moves.seen,
        (std::vector<std::string> {
            "h 301 code 1 at 0 bar at 50",
            "h 301 code 8 at 0 bar at 50",
            "h 301 code 2 at 0 bar at 50",
            "h 301 code 8 at 0 bar at 50",
            "h 301 code 5 at 120 bar at 50",
            "h 301 code 8 at 0 bar at 50",
            "h 301 code 4 at 191 bar at 50",
            "h 301 code 8 at 0 bar at 50",
            "v 302 code 0 at 0 bar at 50",
            "v 302 code 8 at 0 bar at 50",
        }));
    EXPECT_EQ(moves.trackPos, 120);
}

}  // namespace
