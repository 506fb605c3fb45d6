// The mouse as a test moves it (which window a point or a click reaches, the
// cursor's place), the cursor shown, and what a window shows on the screen
// when it draws outside its painting.
#include "platform/dc/DeviceContext.h"
#include "platform/ui/UiTest.h"

#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::test::DialogBuilder;

// Each test gets its own dialog with three controls, and SetUp swaps each control's window
// procedure for one that notes mouse messages before passing them to the old one. The dialog's own
// procedure notes what reaches the dialog itself. Both write to g_mouse in order of arrival, so
// one list tells which window a click reached and in what coordinates. The other two tests leave
// that list aside: one reads the cursor entries of the journal, the other compares single pixels
// of the window's picture.
constexpr int kLabel = 401;   // a static text: the mouse goes through it
constexpr int kNotify = 402;  // a static text with SS_NOTIFY
constexpr int kButton = 403;

struct MouseMessage {
    int window;  // the control's ID, 0 for the dialog
    UINT message;
    WPARAM keys;
    POINT at;
    bool operator==(const MouseMessage& other) const
    {
        return window == other.window && message == other.message && keys == other.keys && at.x == other.at.x &&
            at.y == other.at.y;
    }
};
// Shared by both window procedures, which have no access to the fixture. It must be cleared before
// each click that is to be checked.
std::vector<MouseMessage> g_mouse;

void noteMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP && message != WM_SETCURSOR)
        return;
    // The halves are signed: a point one pixel left of the client area arrives as 0xFFFF and must
    // become -1, not 65535.
    POINT at {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
        static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
    // WM_SETCURSOR carries a window handle and a hit-test code instead of keys and a point, so
    // both are zeroed to make the record comparable.
    if (message == WM_SETCURSOR) at = {0, 0};
    g_mouse.push_back({GetDlgCtrlID(window), message, message == WM_SETCURSOR ? 0 : wParam, at});
}

LRESULT noteControlMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    noteMouse(window, message, wParam, lParam);
    // SetUp keeps the control's old procedure in its user data. Handing every message on lets the
    // control still act as itself.
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return CallWindowProcA(old, window, message, wParam, lParam);
}

INT_PTR mouseDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) return TRUE;
    noteMouse(window, message, wParam, lParam);
    // FALSE leaves the message to the dialog's default handling; noting it must not change what
    // happens.
    return FALSE;
}

class MouseAndScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_template = DialogBuilder(u"Mouse", 160, 80)
                         .add(kLabel, u"Static", u"Label", SS_LEFT, 10, 10, 60, 10)
                         .add(kNotify, u"Static", u"Notify", SS_LEFT | SS_NOTIFY, 10, 30, 60, 10)
                         .add(kButton, u"Button", u"Button", BS_PUSHBUTTON, 90, 30, 50, 14)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, mouseDialogProc, 0);
        ASSERT_NE(m_dialog, nullptr);
        ShowWindow(m_dialog, SW_SHOW);
        for (int id : {kLabel, kNotify, kButton}) {
            HWND control = GetDlgItem(m_dialog, id);
            // The inner call runs first and returns the procedure it replaced, which the outer
            // call then stores for noteControlMouse.
            SetWindowLongPtrA(control, GWLP_USERDATA,
                SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(noteControlMouse)));
        }
        // Cleared last, so that nothing from making and showing the dialog counts in a test.
        g_mouse.clear();
        kv::ui::clearJournal();
    }
    void TearDown() override { DestroyWindow(m_dialog); }

    // The centre of the control in the client coordinates of the window.
    POINT CentreIn(int control, HWND window) const
    {
        RECT area {};
        GetWindowRect(GetDlgItem(m_dialog, control), &area);
        POINT centre {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        ScreenToClient(window, &centre);
        return centre;
    }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
};

TEST_F(MouseAndScreenTest, AStaticTextLetsTheMouseThroughToItsDialog)
{
    const struct {
        int control;
        int reached;  // 0: the dialog
    } cases[] = {{kLabel, 0}, {kNotify, kNotify}, {kButton, kButton}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        g_mouse.clear();
        kv::ui::clickOn(GetDlgItem(m_dialog, c.control), MK_LBUTTON | MK_SHIFT);
        // The point is in the client coordinates of the window that gets the message: for the
        // label that is the dialog, not the label.
        POINT at = CentreIn(c.control, c.reached ? GetDlgItem(m_dialog, c.reached) : m_dialog);
        // The cursor is asked for before the move. MK_LBUTTON is set only in the button-down
        // message, since the button is not yet held during the move and no longer held at the
        // release; Shift stays throughout.
        EXPECT_EQ(g_mouse,
            (std::vector<MouseMessage> {{c.reached, WM_SETCURSOR, 0, {0, 0}}, {c.reached, WM_MOUSEMOVE, MK_SHIFT, at},
                {c.reached, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at}, {c.reached, WM_LBUTTONUP, MK_SHIFT, at}}));
        POINT cursor {}, screen = at;
        GetCursorPos(&cursor);
        ClientToScreen(c.reached ? GetDlgItem(m_dialog, c.reached) : m_dialog, &screen);
        EXPECT_EQ(cursor.x, screen.x);
        EXPECT_EQ(cursor.y, screen.y);
    }
}

TEST_F(MouseAndScreenTest, TheJournalTellsEachChangeOfTheCursor)
{
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND), arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(hand, nullptr);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_HAND), hand) << "a cursor is loaded once";
    // Starts from a known cursor and then drops that entry, so the first change told is the one to
    // the hand.
    SetCursor(arrow);
    kv::ui::clearJournal();
    SetCursor(hand);
    SetCursor(hand);
    SetCursor(arrow);
    SetCursor(nullptr);
    std::vector<std::string> told;
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "cursor") told.push_back(entry.text);
    // Four calls give three entries, because setting the hand a second time changes nothing. The
    // numbers are the values of IDC_HAND and IDC_ARROW.
    EXPECT_EQ(told, (std::vector<std::string> {"system 32649", "system 32512", "none"}));
}

TEST_F(MouseAndScreenTest, DrawingOutsidePaintingStaysOnTheScreenUntilARepaint)
{
    HWND label = GetDlgItem(m_dialog, kLabel);
    POINT at = CentreIn(kLabel, m_dialog);
    RECT frame {}, area {};
    GetWindowRect(m_dialog, &frame);
    GetWindowRect(label, &area);
    // Takes over the bitmap and deletes it, so each call needs a new picture. The picture begins
    // at the window's outer corner, so the label's centre is taken relative to the frame, not to
    // the client area.
    auto shownAt = [&](HBITMAP picture) {
        kv::dc::Image image = kv::dc::imageOf(picture);
        DeleteObject(picture);
        POINT p {(area.left + area.right) / 2 - frame.left, (area.top + area.bottom) / 2 - frame.top};
        return image.pixels[static_cast<size_t>(p.y * image.width + p.x)];
    };
    uint32_t before = shownAt(kv::ui::windowImage(m_dialog));
    HDC dc = GetDC(m_dialog);
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    // FillRect leaves out the right and bottom edges, so this covers 5 by 5 pixels with the
    // label's centre in the middle.
    RECT spot {at.x - 2, at.y - 2, at.x + 3, at.y + 3};
    FillRect(dc, &spot, green);
    DeleteObject(green);
    ReleaseDC(m_dialog, dc);
    EXPECT_EQ(shownAt(kv::ui::windowImage(m_dialog)), 0x00C800u) << "drawn at the client point";
    // A second picture shows that taking one does not itself repaint the dialog.
    EXPECT_EQ(shownAt(kv::ui::windowImage(m_dialog)), 0x00C800u) << "and it stays";
    // Only the label is invalidated, though the spot was drawn through the dialog's DC.
    InvalidateRect(label, nullptr, TRUE);
    EXPECT_EQ(shownAt(kv::ui::windowImage(m_dialog)), before) << "a child's repaint shows the dialog afresh";
}

}  // namespace
