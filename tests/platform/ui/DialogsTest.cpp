// Modal dialogs from templates, played by the test script: notifications,
// message boxes, nested dialogs and the journal.
#include "platform/ui/UiTest.h"
#include "platform/ui/WinUser.h"

#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::test::DialogBuilder;

constexpr int IDC_COPIES = 101;
constexpr int IDC_COLLATE = 102;
constexpr int IDC_PAPER = 103;
constexpr int IDC_INNER = 104;
constexpr int IDC_SPIN = 105;

// What the dialog procedure saw, reached through DWLP_USER.
struct Seen {
    std::vector<std::string> events;
    std::string copies;
    UINT collate = 0;
    int paper = -1;
    std::string paperText;
    int askBeforeOk = 0;  // message boxes to ask before OK closes
    // Borrowed, not owned: it has to point at a live template before IDC_INNER is pressed.
    const std::vector<uint8_t>* inner = nullptr;
    INT_PTR innerResult = 0;
    // Starts as TRUE so that the nested test fails if its scripted check never runs.
    BOOL ownerEnabledInInner = TRUE;
};

// Ends with 42 or 43 rather than the button's own id, so a caller that gets 42 knows the value
// came through this EndDialog and not from a plain IDOK (1).
INT_PTR innerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam) == IDOK ? 42 : 43);
        return TRUE;
    }
    return FALSE;
}

// Records what reaches the dialog in the Seen that run() passes as lParam. The button cases of
// WM_COMMAND end the dialog, and the values of the controls are read just before that, while the
// controls still exist.
INT_PTR settingsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Fetched again for each message. The pointer is in place once WM_INITDIALOG has stored it,
    // and that case does not use seen itself.
    auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        HWND paper = GetDlgItem(dlg, IDC_PAPER);
        SendMessageA(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Letter"));
        SendMessageA(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A4"));
        // Choosing an entry by message sends no CBN_SELCHANGE, so this default leaves no "paper
        // changed" among the events.
        SendMessageA(paper, CB_SETCURSEL, 0, 0);
        // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word:
        // 99 down to 1.
        SendDlgItemMessageA(dlg, IDC_SPIN, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
        // The template gives the spin control no styles, so it does not pick a buddy by itself and
        // has to be told which edit it drives.
        SendDlgItemMessageA(dlg, IDC_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_COPIES)), 0);
        return TRUE;
    }
    case WM_HELP: {
        auto* help = reinterpret_cast<HELPINFO*>(lParam);
        seen->events.push_back("help " + std::to_string(help->iCtrlId) +
            (help->hItemHandle == GetDlgItem(dlg, help->iCtrlId) ? " from its window" : ""));
        return TRUE;
    }
    case WM_CONTEXTMENU:
        seen->events.push_back("context menu " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
        return TRUE;
    // UDN_DELTAPOS comes before the position changes, and iDelta is the step asked for, not yet
    // cut to the range. Returning FALSE lets the change go ahead.
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == UDN_DELTAPOS)
            seen->events.push_back("delta " + std::to_string(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta));
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_COPIES && code == EN_CHANGE)
            seen->events.push_back("copies changed");
        else if (id == IDC_COLLATE && code == BN_CLICKED)
            seen->events.push_back("collate clicked");
        else if (id == IDC_PAPER && code == CBN_SELCHANGE)
            seen->events.push_back("paper changed");
        else if (id == IDC_INNER && code == BN_CLICKED)
            seen->innerResult = DialogBoxIndirectParamA(nullptr, seen->inner->data(), dlg, innerProc, 0);
        else if (id == IDOK) {
            if (seen->askBeforeOk > 0) {
                // Counted down before asking, so each press of OK uses up one question. Any answer
                // but Yes returns without EndDialog, and the dialog stays open for the next step.
                --seen->askBeforeOk;
                if (MessageBoxA(dlg, "Keep these settings?", "Settings", MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return TRUE;
            }
            char text[32];
            GetDlgItemTextA(dlg, IDC_COPIES, text, sizeof text);
            seen->copies = text;
            seen->collate = IsDlgButtonChecked(dlg, IDC_COLLATE);
            seen->paper = static_cast<int>(SendDlgItemMessageA(dlg, IDC_PAPER, CB_GETCURSEL, 0, 0));
            // CB_GETLBTEXT takes no buffer size, so text must hold the longest entry: "Letter"
            // needs 7 of the 32 bytes. The copies text was already moved to seen, which frees the
            // buffer for this second use.
            SendDlgItemMessageA(
                dlg, IDC_PAPER, CB_GETLBTEXT, static_cast<WPARAM>(seen->paper), reinterpret_cast<LPARAM>(text));
            seen->paperText = text;
            EndDialog(dlg, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare journal entries by index and count, so entries left by an earlier test
        // would shift them.
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        m_settings = DialogBuilder(u"Settings", 200, 120)
                         .add(IDC_COPIES, u"Edit", u"1", WS_TABSTOP, 60, 8, 40, 12)
                         .add(IDC_SPIN, u"msctls_updown32", u"", 0, 100, 8, 10, 12)
                         .add(IDC_COLLATE, u"Button", u"Collate", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 28, 80, 10)
                         .add(IDC_PAPER, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 8, 44, 100, 60)
                         .add(IDC_INNER, u"Button", u"More...", BS_PUSHBUTTON, 8, 100, 50, 14)
                         .add(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 100, 50, 14)
                         .add(IDCANCEL, u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 144, 100, 50, 14)
                         .bytes();
        m_inner = DialogBuilder(u"More", 100, 40).add(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON, 25, 20, 50, 14).bytes();
        // Points into the fixture, which outlives each run of the dialog.
        m_seen.inner = &m_inner;
    }
    void TearDown() override { kv::ui::disarmScript(); }

    // Blocks until the dialog ends and returns the value given to EndDialog, or -1 if the dialog
    // fails or the script runs out. Script steps must therefore be queued before the call.
    INT_PTR run()
    {
        return DialogBoxIndirectParamA(
            nullptr, m_settings.data(), nullptr, settingsProc, reinterpret_cast<LPARAM>(&m_seen));
    }

    std::vector<uint8_t> m_settings, m_inner;
    Seen m_seen;
};

TEST_F(DialogsTest, ScriptedUserChangesEveryControlAndConfirms)
{
    kv::ui::scriptType(IDC_COPIES, "3");
    kv::ui::scriptPress(IDC_COLLATE);
    kv::ui::scriptChoose(IDC_PAPER, 1);
    kv::ui::scriptPress(IDOK);

    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(m_seen.copies, "3");
    EXPECT_EQ(m_seen.collate, BST_CHECKED);
    EXPECT_EQ(m_seen.paper, 1);
    EXPECT_EQ(m_seen.paperText, "A4");
    EXPECT_EQ(m_seen.events, (std::vector<std::string> {"copies changed", "collate clicked", "paper changed"}));

    auto journal = kv::ui::journalEntries();
    // The "dialog" entry shows the controls as they were before the first step: "Letter" selected
    // and the box unchecked, although the run ends with "A4" and a checked box. The "ended" entry
    // holds the result, IDOK, as 1.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].kind, "dialog");
    EXPECT_NE(journal[0].text.find("#32770 \"Settings\" visible enabled"), std::string::npos) << journal[0].text;
    EXPECT_NE(journal[0].text.find("ComboBox 103 \"Letter\" visible enabled items [\"Letter\", \"A4\"] selected 0"),
        std::string::npos)
        << journal[0].text;
    EXPECT_NE(journal[0].text.find("Button 102 \"Collate\" visible enabled unchecked"), std::string::npos);
    EXPECT_EQ(journal[1].kind, "ended");
    EXPECT_EQ(journal[1].text, "1");
}

// The edit starts at "1". Going up by 4 and down by 10 would end below the range, so the text
// comes back to "1", yet both steps change it. Each delta is recorded before the change it causes.
TEST_F(DialogsTest, SpinArrowsAskTheParentAndUpdateTheBuddy)
{
    kv::ui::scriptSpin(IDC_SPIN, 4);
    kv::ui::scriptSpin(IDC_SPIN, -10);  // stops at the range's low end
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(m_seen.copies, "1");
    EXPECT_EQ(m_seen.events, (std::vector<std::string> {"delta 4", "copies changed", "delta -10", "copies changed"}));
}

TEST_F(DialogsTest, HelpAndContextMenuReachTheDialogNamingTheControl)
{
    kv::ui::scriptHelp(IDC_COLLATE);
    kv::ui::scriptContextMenu(IDC_PAPER);
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(m_seen.events, (std::vector<std::string> {"help 102 from its window", "context menu 103"}));
}

TEST_F(DialogsTest, MessageBoxAnswersComeFromTheScriptAndAreJournaled)
{
    // The first OK takes the queued No and leaves one question; the second OK takes the default
    // Yes, leaves none and closes the dialog.
    m_seen.askBeforeOk = 2;
    kv::ui::answerMessageBox(IDNO);
    kv::ui::scriptPress(IDOK);  // answered No: the dialog stays
    kv::ui::scriptPress(IDOK);  // no answer given: the first button, Yes
    EXPECT_EQ(run(), IDOK);
    std::vector<std::string> boxes;
    for (const auto& e : kv::ui::journalEntries())
        if (e.kind == "messagebox") boxes.push_back(e.text);
    // Type 36 is MB_YESNO (4) plus MB_ICONQUESTION (32); answer 7 is IDNO and 6 is IDYES.
    EXPECT_EQ(boxes,
        (std::vector<std::string> {"\"Settings\" Keep these settings? [type 36, answer 7]",
            "\"Settings\" Keep these settings? [type 36, answer 6]"}));
}

TEST_F(DialogsTest, NestedModalDialogTakesTheStepsWhileItsOwnerIsDisabled)
{
    kv::ui::scriptPress(IDC_INNER);
    // For a popup window GetParent gives the owner, here the settings dialog that is still inside
    // its WM_COMMAND for IDC_INNER.
    kv::ui::scriptCall([&](HWND inner) { m_seen.ownerEnabledInInner = IsWindowEnabled(GetParent(inner)); });
    kv::ui::scriptPress(IDOK);      // the inner dialog's OK
    kv::ui::scriptPress(IDCANCEL);  // back in the outer one
    // IDCANCEL also shows that the scripted OK went to the inner dialog; had the outer one taken
    // it, the result would be IDOK.
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(m_seen.innerResult, 42);
    EXPECT_FALSE(m_seen.ownerEnabledInInner);
}

TEST_F(DialogsTest, CloseBoxIsCancelAndAnUnansweredDialogEnds)
{
    // settingsProc leaves WM_CLOSE alone, and the default dialog handling turns it into a
    // WM_COMMAND with IDCANCEL.
    kv::ui::scriptCall([](HWND modal) { SendMessageA(modal, WM_CLOSE, 0, 0); });
    EXPECT_EQ(run(), IDCANCEL);

    // No steps are queued after this reset, so the second run has nothing to end it but the
    // script. The journal still holds the first run, which is why the last entry is checked.
    kv::ui::resetScript(50);
    EXPECT_EQ(run(), -1);
    auto journal = kv::ui::journalEntries();
    EXPECT_EQ(journal.back().kind, "script");
    EXPECT_EQ(journal.back().text, "no step left for \"Settings\"; ended with -1");
}

TEST_F(DialogsTest, DamagedTemplateFails)
{
    // Keeps the first 30 bytes of a good template and fills up to 64 with 0xEE, so the reader
    // meets a plausible start and then garbage. A null template must give the same -1.
    std::vector<uint8_t> damaged(m_settings.begin(), m_settings.begin() + 30);
    damaged.resize(64, 0xEE);
    damaged[4] = 0x7F;  // a version nobody writes
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, damaged.data(), nullptr, settingsProc, 0), -1);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, nullptr, settingsProc, 0), -1);
}

TEST_F(DialogsTest, DialogItemNumbersReadBackWithTheirChecks)
{
    // A modeless dialog returns at once, so no script is needed, but the test has to destroy it
    // itself. It still gets m_seen, because settingsProc records the edit's notifications there.
    HWND dlg = CreateDialogIndirectParamA(
        nullptr, m_settings.data(), nullptr, settingsProc, reinterpret_cast<LPARAM>(&m_seen));
    ASSERT_NE(dlg, nullptr);
    // An unsigned "-7", a number one past 4294967295, trailing letters and an empty text all fail
    // with value 0. The signed "-7" comes back in a UINT as 4294967289.
    const struct {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {"42", FALSE, TRUE, 42},
        {"-7", TRUE, TRUE, static_cast<UINT>(-7)},
        {"-7", FALSE, FALSE, 0},
        {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0},
        {"12a", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetDlgItemTextA(dlg, IDC_COPIES, c.text);
        // Neither TRUE nor FALSE, so a call that leaves the flag untouched fails the check.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dlg, IDC_COPIES, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    DestroyWindow(dlg);
}

}  // namespace
