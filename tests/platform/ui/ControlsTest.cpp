// The standard controls keep their state and tell their parent.
#include "platform/modules/Modules.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Points to the running test's list, because a window procedure cannot reach the fixture. While it
// is null, commands are not recorded.
std::vector<std::pair<int, int>>* g_commands = nullptr;

LRESULT parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Stores the sender's id from the low word and the notification code from the high word. A
    // click on button 3 gives {3, BN_CLICKED}; a menu item has 0 as its code, as in {1303, 0}.
    if (msg == WM_COMMAND && g_commands) g_commands->emplace_back(LOWORD(wParam), HIWORD(wParam));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers once for all tests of the fixture, since a second registration under the same
        // name would fail.
        static bool registered = [] {
            WNDCLASSA wc {};
            wc.lpfnWndProc = parentProc;
            wc.lpszClassName = "KvControlsParent";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        m_parent =
            CreateWindowExA(0, "KvControlsParent", "Parent", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        g_commands = &m_commands;
    }
    void TearDown() override
    {
        // Cleared first, so that nothing sent while the windows go down is written to the list.
        g_commands = nullptr;
        DestroyWindow(m_parent);
    }

    // Makes a visible child of m_parent. For a child window the menu argument carries the id,
    // which comes back in WM_COMMAND. The children go with the parent in TearDown.
    HWND make(const char* cls, DWORD style, int id, const char* text = "")
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 20, m_parent,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }

    HWND m_parent = nullptr;
    std::vector<std::pair<int, int>> m_commands;
};

TEST_F(ControlsTest, AutoRadioButtonsCheckOnlyWithinTheirGroup)
{
    // WS_GROUP starts a group that runs up to the next control with that style, so a, b and c
    // belong together and d stands alone.
    HWND a = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 1);
    HWND b = make("Button", BS_AUTORADIOBUTTON, 2);
    HWND c = make("Button", BS_AUTORADIOBUTTON, 3);
    HWND d = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 4);
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(d, BM_SETCHECK, BST_CHECKED, 0);
    // Checks c and clears a in the same group, while d in the next group stays checked.
    SendMessageA(c, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(d, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Only the click told the parent; the two BM_SETCHECK messages did not.
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>> {{3, BN_CLICKED}}));

    EnableWindow(b, FALSE);
    SendMessageA(b, BM_CLICK, 0, 0);  // a disabled button ignores clicks
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(m_commands.size(), 1u);
    // Works on the ids 1 to 3: it checks 1 and clears the others, here c, which the click had
    // checked.
    EXPECT_TRUE(CheckRadioButton(m_parent, 1, 3, 1));
    EXPECT_EQ(IsDlgButtonChecked(m_parent, 1), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_parent, 3), BST_UNCHECKED);
}

TEST_F(ControlsTest, ComboBoxKeepsItemsSelectionAndDataThroughEdits)
{
    HWND combo = make("ComboBox", CBS_DROPDOWNLIST, 10);
    auto add = [&](const char* text) { return SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); };
    EXPECT_EQ(add("Letter"), 0);
    EXPECT_EQ(add("Legal"), 1);
    EXPECT_EQ(add("A4"), 2);
    // Marks "A4" with a value, to show later that data moves with its item.
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 2, 9), 0);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    // Everything shifts by one, so "A4" goes from 2 to 3 and takes its selection and data along.
    EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Executive")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3) << "the selection follows its item";
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 3, 0), 9);
    // Removes "Letter" from the four items and answers how many are left. "A4" moves back to 2.
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 1, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // A start of -1 searches from the first item, and case is ignored.
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a4")), 2);
    char text[16];
    // The answer is the length of the text, not an index; both happen to be 2 here.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 2);
    EXPECT_STREQ(text, "A4");
    // Deletes the selected item itself. Two items remain and nothing is selected, since the
    // selection does not pass to a neighbour.
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);

    // Two items are left, so index 7 is out of range for each of these messages.
    const UINT badIndex[] = {CB_GETLBTEXTLEN, CB_GETITEMDATA, CB_SETITEMDATA, CB_DELETESTRING};
    for (UINT msg : badIndex)
        EXPECT_EQ(SendMessageA(combo, msg, 7, 0), CB_ERR) << msg;
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_TRUE(m_commands.empty()) << "changes made by messages notify nobody";
}

TEST_F(ControlsTest, MultipleSelectionListReportsItsSelection)
{
    HWND list = make("ListBox", LBS_MULTIPLESEL, 11);
    for (const char* font : {"Courier", "Gothic", "Line Printer", "Times"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font));
    // Selects the items 1 to 3, both ends included. With item 2 dropped again, 1 and 3 are left.
    SendMessageA(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(1, 3));
    SendMessageA(list, LB_SETSEL, FALSE, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 2);
    int items[4] = {};
    // The 4 is the room in the array; the answer is the number of indices written, in rising
    // order.
    EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 0);
    // An index past the end gives LB_ERR, which differs from the 0 of an item that is not
    // selected.
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 9, 0), LB_ERR);
}

TEST_F(ControlsTest, EditHonoursItsLimitAndReportsOnlyRealChanges)
{
    HWND edit = make("Edit", 0, 12);
    SendMessageA(edit, EM_LIMITTEXT, 4, 0);
    // The limit applies to text set by the program too, so six characters are cut to four.
    SetWindowTextA(edit, "123456");
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "1234");
    // The text is the same as before, so no second EN_CHANGE is sent.
    SetWindowTextA(edit, "1234");
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>> {{12, EN_CHANGE}}));
    SetFocus(edit);
    // Taking the focus away from the edit is what sends EN_KILLFOCUS.
    SetFocus(nullptr);
    EXPECT_EQ(m_commands.back(), (std::pair<int, int> {12, EN_KILLFOCUS}));
}

TEST_F(ControlsTest, WideAndNarrowTextMeetInTheAnsiCodePage)
{
    HWND label = make("Static", SS_LEFT, 13);
    SendMessageW(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Grüße"));
    char narrow[16];
    // Five characters make five bytes, because the code page holds each of the two special letters
    // in a single byte.
    EXPECT_EQ(GetWindowTextA(label, narrow, sizeof narrow), 5);
    // The literal is split because an "e" right after \xDF would be read as another hex digit.
    EXPECT_STREQ(narrow,
        "Gr\xFC\xDF"
        "e");
    char16_t wide[16];
    // The way back gives the same wide text, so nothing was lost in the narrow form.
    EXPECT_EQ(SendMessageW(label, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(wide)), 5);
    EXPECT_EQ(std::u16string(wide), u"Grüße");
    // Room for two characters and the terminator.
    char small[3];
    EXPECT_EQ(GetWindowTextA(label, small, sizeof small), 2) << "cut and terminated";
    EXPECT_STREQ(small, "Gr");
}

TEST_F(ControlsTest, RangeControlsKeepTheirPositionInRange)
{
    HWND progress = make("msctls_progress32", 0, 14);
    // Answers the range held before, which is 0 to 100 by default.
    EXPECT_EQ(SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELPARAM(0, 100));
    SendMessageA(progress, PBM_SETSTEP, 20, 0);
    // The position goes 20, 40 and then to 60, which is 10 past the end of 50 and so becomes 10.
    for (int i = 0; i < 3; ++i)
        SendMessageA(progress, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 10) << "a step past the end starts again";
    // Answers the old position and pulls the new one, 80, back to the limit of 50.
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 80, 0), 10);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 50);

    HWND track = make("msctls_trackbar32", 0, 15);
    // The cast packs -90 into the low word as 0xFFA6. The control has to read that word as signed
    // to answer -90 below.
    SendMessageA(track, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-90), 90));
    SendMessageA(track, TBM_SETPOS, TRUE, 120);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 90);
    EXPECT_EQ(SendMessageA(track, TBM_GETRANGEMIN, 0, 0), -90);

    HWND tab = make("SysTabControl32", 0, 16);
    TCITEMA item {TCIF_TEXT, 0, 0, const_cast<char*>("Paper"), 0, 0, 0};
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    item.pszText = const_cast<char*>("Layout");
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item)), 1);
    // Answers the tab selected before. That is 0, as the first tab inserted became the selection
    // by itself.
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 1, 0), 0);
    // A tab that does not exist is refused and the selection stays at 1, which the text read below
    // confirms.
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 5, 0), -1);
    char text[16];
    TCITEMA get {TCIF_TEXT, 0, 0, text, sizeof text, 0, 0};
    EXPECT_TRUE(
        SendMessageA(tab, TCM_GETITEMA, SendMessageA(tab, TCM_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(&get)));
    EXPECT_STREQ(text, "Layout");
}

TEST_F(ControlsTest, SubclassedProcedureSeesMessagesFirstAndPropertiesStayWithTheWindow)
{
    // Both are static because only a lambda without captures converts to a window procedure, and
    // such a lambda can still use statics.
    static WNDPROC original = nullptr;
    static int seen = 0;
    HWND button = make("Button", BS_PUSHBUTTON, 17, "Go");
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == BM_CLICK) ++seen;
            // Passes each message on to the procedure that was replaced. Without this the button
            // would not act on the click, and the parent would get no BN_CLICKED.
            return CallWindowProcA(original, hwnd, msg, w, l);
        })));
    ASSERT_NE(original, nullptr);
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>> {{17, BN_CLICKED}}));

    EXPECT_TRUE(SetPropA(button, "HLINK", reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(GetPropA(button, "hlink"), reinterpret_cast<HANDLE>(1)) << "property names ignore case";
    EXPECT_EQ(RemovePropA(button, "HLINK"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(GetPropA(button, "HLINK"), nullptr);
}

}  // namespace

namespace {

TEST_F(ControlsTest, PopupMenuCommandComesFromTheScript)
{
    kv::ui::resetScript(2000);
    kv::ui::clearJournal();
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 1303, "&Open"));
    ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 1305, "E&xit"));
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(GetMenuItemID(menu, 2), 1305u);
    // The choices wait in a queue, and each TrackPopupMenu below takes the next one.
    kv::ui::chooseMenuItem(1305);  // grayed: the menu is dismissed
    kv::ui::chooseMenuItem(0);
    kv::ui::chooseMenuItem(1303);
    kv::ui::chooseMenuItem(1303);
    // Succeeds although the menu was dismissed: without TPM_RETURNCMD the answer does not tell
    // which item was chosen.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, m_parent, nullptr));
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, m_parent, nullptr), 0);
    // With TPM_RETURNCMD the id is the answer, and no command goes to the parent.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, m_parent, nullptr), 1303);
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, m_parent, nullptr));
    MSG msg;
    // The command is posted and not sent, so it reaches parentProc only when the messages are run.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>> {{1303, 0}})) << "only the last choice posts a command";
    auto journal = kv::ui::journalEntries();
    ASSERT_EQ(journal.size(), 4u);
    // The grayed item was asked for, yet the entry records 0 as chosen. Each call left one entry,
    // listing the items and the choice.
    EXPECT_EQ(journal[0].text, "1303 \"&Open\" | - | 1305 \"E&xit\" grayed [chosen 0]");
    EXPECT_TRUE(DestroyMenu(menu));
    // The menu has just been destroyed, so it can no longer be shown.
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, m_parent, nullptr));
    kv::ui::disarmScript();
}

}  // namespace

TEST_F(ControlsTest, AMenuBarOffersOnlyWhatItHoldsEnabledAndRemovedSubMenusLive)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU grayed = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 1401, "&One"));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING | MF_GRAYED, 1402, "&Two"));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 1403, "T&hree"));
    ASSERT_TRUE(AppendMenuA(grayed, MF_STRING, 1404, "&Four"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(grayed), "&Other"));
    HWND top = CreateWindowExA(
        0, "KvControlsParent", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetMenu(top), bar);
    EXPECT_TRUE(DrawMenuBar(top));
    // The fixture's parent was created without a menu.
    EXPECT_FALSE(DrawMenuBar(m_parent));

    EXPECT_TRUE(kv::ui::chooseFromMenuBar(top, 1401));
    EXPECT_FALSE(kv::ui::chooseFromMenuBar(top, 1402));  // grayed
    // The item itself is enabled; its grayed parent in the bar is what blocks it.
    EXPECT_FALSE(kv::ui::chooseFromMenuBar(top, 1404));  // in a grayed sub-menu
    EXPECT_FALSE(kv::ui::chooseFromMenuBar(top, 1499));  // not there
    ASSERT_TRUE(RemoveMenu(file, 1403, MF_BYCOMMAND));
    EXPECT_FALSE(kv::ui::chooseFromMenuBar(top, 1403));
    EXPECT_EQ(GetMenuItemCount(file), 2);
    // One accepted choice gives one command and the refused ones none. No messages are run here,
    // so the command has arrived by the time chooseFromMenuBar returns.
    EXPECT_EQ(m_commands, (std::vector<std::pair<int, int>> {{1401, 0}}));

    // Removed from the bar, the sub-menu is kept, and can be put back.
    ASSERT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetMenuItemCount(file), 2);
    // The menu "file" still holds item 1401, but the bar no longer leads to it.
    EXPECT_FALSE(kv::ui::chooseFromMenuBar(top, 1401));
    ASSERT_TRUE(InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
    EXPECT_TRUE(kv::ui::chooseFromMenuBar(top, 1401));
    // Deleted, it is destroyed with its items.
    ASSERT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
    // A count of -1 means that the handle is no longer a menu; an empty menu would give 0.
    EXPECT_EQ(GetMenuItemCount(grayed), -1);
    DestroyWindow(top);
}

TEST_F(ControlsTest, AReadOnlyLogEditTakesTheProgramsReplacementsAtTheCaret)
{
    // Read-only keeps the user from typing, but does not stop the program's EM_REPLACESEL.
    HWND edit = make("Edit", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 14);
    const INT stops[] = {40};
    EXPECT_EQ(SendMessageA(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)), TRUE);
    SetWindowTextA(edit, "first\r\n");
    // "first" and its line end make 7 characters, so this puts the caret at the end.
    SendMessageA(edit, EM_SETSEL, 7, 7);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a\tb\r\n"));
    // Needs no new EM_SETSEL, since each replacement leaves the caret behind the text it put in.
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("c\r\n"));
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "first\r\na\tb\r\nc\r\n");
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The 7 characters from before, 5 of the first replacement and 3 of the second make 15.
    EXPECT_EQ(start, 15u);
    EXPECT_EQ(end, 15u);
    // A selection is replaced, and the limit holds.
    SendMessageA(edit, EM_SETSEL, 0, 5);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("1st"));
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "1st\r\na\tb\r\nc\r\n");
    // "1st" in place of "first" brought the 15 characters down to 13. With a limit of 14, only one
    // character of "xyz" still fits.
    SendMessageA(edit, EM_LIMITTEXT, 14, 0);
    SendMessageA(edit, EM_SETSEL, 13, 13);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("xyz"));
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 14u);
}

namespace {

// The journal's animation entries since it was cleared.
std::vector<std::string> animationEntries()
{
    std::vector<std::string> entries;
    // Keeps the journal's order and leaves out the entries of other kinds.
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "animation") entries.push_back(entry.text);
    return entries;
}

TEST(AnimationControlTest, OpensOnlyAClipOfTheModuleAndTellsWhatItWasAsked)
{
    HMODULE module = LoadLibraryA("kvtestmodule");
    ASSERT_NE(module, nullptr);
    kv::ui::clearJournal();
    HWND parent = CreateWindowExA(0, "Static", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The module given at creation is the one that an open without a module searches.
    HWND still = CreateWindowExA(0, "SysAnimate32", "", WS_CHILD, 0, 0, 32, 32, parent, nullptr, module, nullptr);
    HWND autoplay =
        CreateWindowExA(0, "SysAnimate32", "", WS_CHILD | ACS_AUTOPLAY, 0, 0, 32, 32, parent, nullptr, module, nullptr);
    ASSERT_NE(still, nullptr);
    // A null clip closes the one that is open.
    auto open = [](HWND control, const char* clip, HMODULE from = nullptr) {
        return SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(clip));
    };

    EXPECT_FALSE(SendMessageA(still, ACM_PLAY, static_cast<WPARAM>(-1), 0)) << "nothing to play before a clip";
    EXPECT_FALSE(open(still, "NotAClip"));
    EXPECT_FALSE(open(still, "Missing"));
    // Without a module, the control's own; names compare in any case.
    EXPECT_TRUE(open(still, "sixframes"));
    // Without ACS_AUTOPLAY, opening a clip does not start it.
    EXPECT_FALSE(SendMessageA(still, ACM_ISPLAYING, 0, 0));
    // A count of -1 repeats without end, and the frames 0 to 0xFFFF stand for the whole clip.
    EXPECT_TRUE(SendMessageA(still, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF)));
    EXPECT_TRUE(SendMessageA(still, ACM_ISPLAYING, 0, 0));
    EXPECT_NE(kv::ui::describeWindow(still).find("clip \"sixframes\" playing"), std::string::npos);
    EXPECT_TRUE(SendMessageA(still, ACM_STOP, 0, 0));
    EXPECT_TRUE(open(still, nullptr));
    EXPECT_NE(kv::ui::describeWindow(still).find("no clip"), std::string::npos);
    // A clip that autoplays plays as it opens; a failed open leaves nothing open.
    EXPECT_TRUE(open(autoplay, "SixFrames", module));
    EXPECT_TRUE(SendMessageA(autoplay, ACM_ISPLAYING, 0, 0));
    EXPECT_FALSE(open(autoplay, "Missing"));
    EXPECT_FALSE(SendMessageA(autoplay, ACM_ISPLAYING, 0, 0));

    // Clip names appear as they were asked for, in either case. The play refused before the first
    // clip has no entry, and the failed open at the end writes no "close" for the clip it drops.
    EXPECT_EQ(animationEntries(),
        (std::vector<std::string> {"cannot open libkvtestmodule.so NotAClip", "cannot open libkvtestmodule.so Missing",
            "open libkvtestmodule.so sixframes, 6 frames", "play sixframes", "stop sixframes", "close",
            "open libkvtestmodule.so SixFrames, 6 frames, playing", "cannot open libkvtestmodule.so Missing"}));
    // The controls go before the module that their clips come from.
    DestroyWindow(parent);
    FreeLibrary(module);
}

}  // namespace
