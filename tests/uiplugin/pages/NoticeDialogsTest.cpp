// The timed notice on the window model's clock, moved ahead by the test, and
// the text entry dialog's OK button.
#include "engine/attributes/AttributeKeys.h"
#include "platform/text/TextConversion.h"
#include "platform/threads/Thread.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/pages/GTextEntryDialog.h"
#include "uiplugin/pages/GTimedDialog.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Drives a timed notice and a text entry dialog through scripted steps. The steps are queued first
// and run later, inside the blocking runModal or run call, so what they see is captured in local
// variables and checked after that call returns. The notice tests share one stored switch in the
// settings, which decides whether the notice opens. Before a dialog runs a second time in a test,
// the script is reset so that no old step is left over.
constexpr uint16_t kNotice = 11535;
constexpr int kSwitchOff = 11530;

class NoticeDialogsTest : public kv::test::ResourceSheetHarness { };

TEST_F(NoticeDialogsTest, ANoticeSwitchedOffEndsAtOnceWithoutATimer)
{
    // 0 stores the switch as off and -1 leaves the key out altogether; both must end the notice
    // unseen.
    for (int16_t stored : {0, -1}) {
        SCOPED_TRACE(stored);
        // Without this the second pass would still find the 0 that the first one stored.
        delete m_settings->removeByKey(eAttr_ShowSourceNotice);
        if (stored >= 0) put(eAttr_ShowSourceNotice, stored);
        GTimedDialog notice(kNotice, m_model.get(), 10, eAttr_ShowSourceNotice, false, 0);
        bool shown = false;
        kv::ui::resetScript(2000);
        // Runs only if a modal window comes up, so shown stays false when the notice ends by
        // itself.
        kv::ui::scriptCall([&](HWND) { shown = true; });
        EXPECT_EQ(notice.runModal(nullptr, 0), IDOK);
        EXPECT_FALSE(shown);
        // The step queued above is still waiting, since no dialog ran it, and must not carry over.
        kv::ui::resetScript(2000);
    }
}

TEST_F(NoticeDialogsTest, ANoticeEndsOnTheFirstTickAtOrAfterItsLimit)
{
    put(eAttr_ShowSourceNotice, 1);
    GTimedDialog notice(kNotice, m_model.get(), 10, eAttr_ShowSourceNotice, false, 0);
    DWORD opened = 0;
    bool upAfterNine = false, upBeforeTheTick = false;
    // The steps add up to 9800 + 150 + 100 = 10050 ms, so the 10 s limit passes between two ticks
    // and the notice closes at the later one.
    kv::ui::scriptCall([&](HWND) {
        opened = GetTickCount();
        kv::ui::advanceClock(9800);  // a tick at 9.8 s, the next one due at 10.05 s
    });
    kv::ui::scriptCall([&](HWND modal) {
        upAfterNine = modal != nullptr;
        kv::ui::advanceClock(150);  // 9.95 s: no tick
    });
    kv::ui::scriptCall([&](HWND modal) {
        upBeforeTheTick = modal != nullptr;
        kv::ui::advanceClock(100);  // the tick at 10.05 s
    });
    EXPECT_EQ(notice.runModal(nullptr, 0), IDOK);
    const DWORD closed = GetTickCount();
    EXPECT_TRUE(upAfterNine);
    EXPECT_TRUE(upBeforeTheTick);
    EXPECT_GE(closed - opened, 10000u);
    // Real time adds only the few milliseconds the steps took.
    EXPECT_LT(closed - opened, 10500u);
    EXPECT_EQ(read(eAttr_ShowSourceNotice), 1);
}

TEST_F(NoticeDialogsTest, TheTickedBoxSwitchesTheNoticeOffForTheNextRun)
{
    put(eAttr_ShowSourceNotice, 1);
    GTimedDialog notice(kNotice, m_model.get(), 10, eAttr_ShowSourceNotice, false, 0);
    kv::ui::scriptPress(kSwitchOff);
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(notice.runModal(nullptr, 0), IDOK);
    EXPECT_EQ(read(eAttr_ShowSourceNotice), 0);
    kv::ui::resetScript(2000);
    bool shown = false;
    kv::ui::scriptCall([&](HWND) { shown = true; });
    // The same object must now see the 0 its first run wrote, so the switch counts at each run and
    // not just at construction.
    EXPECT_EQ(notice.runModal(nullptr, 0), IDOK);
    EXPECT_FALSE(shown);
}

TEST_F(NoticeDialogsTest, AnUntickedBoxLeavesTheSwitchOnAfterTheTimeOut)
{
    put(eAttr_ShowSourceNotice, 1);
    GTimedDialog notice(kNotice, m_model.get(), 1, eAttr_ShowSourceNotice, false, 0);
    kv::ui::scriptCall([](HWND) { kv::ui::advanceClock(1300); });
    EXPECT_EQ(notice.runModal(nullptr, 0), IDOK);
    EXPECT_EQ(read(eAttr_ShowSourceNotice), 1);
}

TEST_F(NoticeDialogsTest, TheTextEntryEnablesOkForMoreThanBlanksAndKeepsTheTextOnCancel)
{
    GTextEntryDialog entry(nullptr, 11512);
    std::string prompt;
    // Each flag starts at the opposite of the expected result, so a step that never runs fails the
    // test.
    bool okAtFirst = true, okForBlanks = true, okForLetter = false;
    kv::ui::scriptCall([&](HWND modal) {
        char16_t text[64] = {};
        GetDlgItemTextW(modal, 11513, text, 64);
        prompt = kv::platform::utf16ToUtf8(text);
        okAtFirst = IsWindowEnabled(GetDlgItem(modal, IDOK));
    });
    kv::ui::scriptType(11514, "   ");
    kv::ui::scriptCall([&](HWND modal) { okForBlanks = IsWindowEnabled(GetDlgItem(modal, IDOK)); });
    // Typing replaces the field's content, as the final text shows. A leading blank must not keep
    // OK disabled once a letter follows.
    kv::ui::scriptType(11514, " a");
    kv::ui::scriptCall([&](HWND modal) { okForLetter = IsWindowEnabled(GetDlgItem(modal, IDOK)); });
    kv::ui::scriptType(11514, "Draft copy");
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_EQ(entry.run(), IDCANCEL);
    EXPECT_EQ(prompt, "Name of the quick set:");
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okForBlanks);
    EXPECT_TRUE(okForLetter);
    EXPECT_EQ(kv::platform::utf16ToUtf8(entry.text().str()), "Draft copy");

    kv::ui::resetScript(2000);
    kv::ui::scriptType(11514, "Proof");
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(entry.run(), IDOK);
    EXPECT_EQ(kv::platform::utf16ToUtf8(entry.text().str()), "Proof");
}

}  // namespace
