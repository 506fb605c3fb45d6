// The toolbox's dialogs opened where the user opens them, against the
// simulated printer: the alert settings and the cartridges from the status
// page, the port settings behind the logo, the product information from the
// tray and the system menu, and the web site's link.
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/dc/DeviceContext.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellControl.h"
#include "platform/ui/UiTest.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/app/CToolboxApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kv::test::ToolboxHarness;

constexpr UINT kPaperEventText = 862;
constexpr uint32_t kPaperEventCard = 10094;
constexpr const char* kModelPortKey = "SOFTWARE\\Korvane\\IO Utilities\\LPT\\KV QUILLMARK Q30";

// The status control shows two lines in one text, the model first, and the tests compare that text
// as a whole.
std::string modelLineAnd(const std::string& text) { return "Quillmark Q30\r\n" + text; }

std::string controlText(HWND window, int control)
{
    // The buffer starts zeroed, so a control that isn't there reads as an empty text.
    char text[512] = {};
    GetDlgItemTextA(window, control, text, sizeof text);
    return text;
}

std::vector<std::string> listedItems(HWND box)
{
    std::vector<std::string> items;
    // A failed count is -1, which skips the loop and gives an empty list.
    LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = {};
        // CB_GETLBTEXT is told no buffer size, so an entry must fit into 512 bytes with its
        // terminating zero.
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The dialogs shown since the journal was cleared, by the first line of each.
std::vector<std::string> dialogCaptions()
{
    std::vector<std::string> shown;
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "dialog") shown.push_back(entry.text.substr(0, entry.text.find('\n')));
    return shown;
}

size_t entriesOf(const char* kind)
{
    // The entries are held in one local list, so that begin and end belong to the same container.
    auto entries = kv::ui::journalEntries();
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.kind == kind; }));
}

void setModelPortValue(const char* name, DWORD value)
{
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kModelPortKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

DWORD modelPortValue(const char* name)
{
    HKEY key = nullptr;
    // The starting value comes back when the key or the value is missing, and it differs from the
    // 8 and 0 the test expects.
    DWORD value = 0xFFFFFFFF, size = sizeof value;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kModelPortKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

class ToolboxDialogsTest : public ::testing::Test {
protected:
    // The launcher outlives a single test, so the one that replaces it must not leave its script
    // to the next.
    void TearDown() override { kv::shell::setBrowserLauncher("xdg-open"); }

    // A Quillmark Q30 of MIB type 2048 on LPT1 with the test capability set,
    // listed before the other printers; edit changes the printer's objects
    // before it starts.
    void StartWithPrinter(const std::function<void(std::string&)>& edit = nullptr,
        const std::vector<std::pair<std::string, std::string>>& others = {})
    {
        // The order matters: capabilities and printers are in place before the toolbox starts, and
        // the simulator is running before the toolbox looks for it.
        ToolboxHarness::UseTestCapabilities();
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
        // The objects can be changed only here, after the fixture is written and before the
        // simulator is given the file.
        if (edit) {
            std::string objects = kv::test::fileBytes(m_fixture);
            edit(objects);
            kv::test::writeFileBytes(m_fixture, objects);
        }
        m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
        ASSERT_TRUE(m_printer->Running());
        ToolboxHarness::AddPrinter("Quill", "LPT1:");
        for (const auto& [name, port] : others)
            ToolboxHarness::AddPrinter(name, port);
        m_toolbox.Start();
        // The toolbox has reached its resting status line before the journal is cleared, so the
        // tests count just the dialogs they open themselves.
        ASSERT_TRUE(WaitForStatus(modelLineAnd(ToolboxHarness::ToolboxString(1600))));
        kv::ui::clearJournal();
    }

    // A timeout is reported here with both texts; the result lets the caller stop as well.
    bool WaitForStatus(const std::string& line)
    {
        bool seen = ToolboxHarness::WaitFor([&] { return ToolboxHarness::StatusLine() == line; });
        EXPECT_TRUE(seen) << "the status line stayed \"" << ToolboxHarness::StatusLine() << "\", not \"" << line
                          << "\"";
        return seen;
    }

    // Sends the status page a command and waits for the dialogs it opens to end.
    void Command(int id, size_t dialogs = 1)
    {
        HWND page = ToolboxHarness::Page(956);
        ASSERT_NE(page, nullptr);
        // Counted before the message is posted, so dialogs that ended earlier don't satisfy the
        // wait.
        size_t ended = entriesOf("ended");
        // Posting returns at once. A sent message would hold the test until the handler came back,
        // and a modal dialog keeps the handler busy until it is closed.
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return entriesOf("ended") >= ended + dialogs; }));
    }

    // Members are destroyed in reverse order: the toolbox ends first, then its printer, and the
    // state folder goes last.
    kv::test::TempStateRoot m_root;
    fs::path m_fixture;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    ToolboxHarness m_toolbox;
};

TEST_F(ToolboxDialogsTest, SavedAlertSettingsFilterTheNextAlertAtOnce)
{
    ToolboxHarness::StoreWord("Paper", 1);
    StartWithPrinter();
    // The script is complete before Command() posts its message, because the dialog opens on the
    // toolbox's thread and may ask for its first step at once. The box starts checked from the
    // stored 1, the press clears it and OK saves.
    kv::ui::resetScript(5000);
    kv::ui::scriptCall([](HWND window) { EXPECT_EQ(IsDlgButtonChecked(window, 1619), BST_CHECKED); });
    kv::ui::scriptPress(1619);
    kv::ui::scriptPress(IDOK);
    Command(985);
    EXPECT_EQ(dialogCaptions().size(), 1u);

    // The paper alert reaches the status line but opens no card.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
    // Waiting for the alert's text proves that the toolbox has handled it. Without this wait, the
    // count of zero cards below would hold even if the alert were still on its way.
    ASSERT_TRUE(WaitForStatus(modelLineAnd(ToolboxHarness::ToolboxString(kPaperEventText))));
    auto requests = kv::shell::helpRequests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                  [](const auto& r) { return r.command == (HELP_TCARD | HELP_CONTEXT) && r.data == kPaperEventCard; }),
        0);
    EXPECT_FALSE(kv::shell::trainingCardOpen());
}

TEST_F(ToolboxDialogsTest, TheCartridgesShowTheirNumbersDatesAndPicturesAndSendTheCommand)
{
    // The fourth cartridge is of a kind the table does not name.
    StartWithPrinter([](std::string& objects) {
        // The searched text is 20 characters long and its replacement is too, so only the last
        // digit changes. The ASSERT needs a lambda without a result and leaves just the lambda.
        size_t at = objects.find("1.4.1.5.4.4.2 enum 1");
        ASSERT_NE(at, std::string::npos);
        objects.replace(at, 20, "1.4.1.5.4.4.2 enum 5");
    });
    std::string label = ToolboxHarness::ToolboxString(1563), date = ToolboxHarness::ToolboxString(1564);
    // The format is taken by value and changed in place, then returned as a copy. It must contain
    // %s, or replace throws for a position past the end.
    auto filled = [](std::string format, const std::string& text) {
        return format.replace(format.find("%s"), 2, text);
    };
    kv::ui::resetScript(5000);
    // The locals captured by reference stay alive long enough, since Command() returns only after
    // the dialog has ended.
    kv::ui::scriptCall([&](HWND window) {
        const struct {
            const char* part;
            const char* date;
            uint32_t band;  // the colour of the picture kind's band
        } cartridges[] = {
            {"KV-15", "12/14/2004", 0xFFFFFF},  // kind 1: 180
            {"KV-23", nullptr, 0x00A040},       // kind 2: 157, no date
            {"KV-78", nullptr, 0x0040A0},       // kind 3: 178, a date of day 0
            {"KV-25", "04/11/1994", 0xC8C8C8},  // kind 5: 188
        };
        // The dialog is drawn into a bitmap so that the pictures can be checked by colour; the
        // bitmap belongs to the test and is deleted here.
        HBITMAP rendered = kv::ui::renderWindow(window);
        kv::dc::Image image = kv::dc::imageOf(rendered);
        DeleteObject(rendered);
        RECT frame {};
        GetWindowRect(window, &frame);
        // Each cartridge owns a run of four control numbers: picture, label and date are the first
        // three. Cartridge 2, for example, has 1008, 1009 and 1010.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(controlText(window, 1001 + 4 * i), filled(label, std::string("KV No. ") + cartridges[i].part));
            // A cartridge without a usable date must show an empty text, not the label with a
            // blank in it.
            EXPECT_EQ(controlText(window, 1002 + 4 * i), cartridges[i].date ? filled(date, cartridges[i].date) : "");
            RECT area {};
            GetWindowRect(GetDlgItem(window, 1000 + 4 * i), &area);
            // Both rectangles are in screen coordinates, so their difference is the picture's
            // place within the rendered window. The point 12 right and 18 down from its corner
            // lies in the band, and row * width + column finds the pixel.
            EXPECT_EQ(image.pixels[static_cast<size_t>(
                          (area.top - frame.top + 18) * image.width + area.left - frame.left + 12)],
                cartridges[i].band);
        }
    });
    // The first press sends the command to the printer and leaves the dialog open; OK then ends
    // it.
    kv::ui::scriptPress(987);
    kv::ui::scriptPress(IDOK);
    Command(989);
    EXPECT_NE(m_printer->Received().find("write 04 00 04 01 01 05 02 04 01 03"), std::string::npos)
        << "the set of object 1.1.5.2 to 3";
}

TEST_F(ToolboxDialogsTest, TheLogoOpensThePortSettingsOfTheFirstModelBehindTheirWarning)
{
    // Stored before the start, 6 and 1 are what the dialog must show as 1670 and 1673 checked.
    setModelPortValue("MaximumDataLinkOutputMode", 6);
    setModelPortValue("EnableSafeMode", 1);
    StartWithPrinter(nullptr, {{"Studio", "FILE:"}});
    HWND logo = GetDlgItem(ToolboxHarness::Page(956), 954);
    ASSERT_NE(logo, nullptr);
    const WPARAM gesture = MK_LBUTTON | MK_SHIFT | MK_CONTROL;

    // Without Shift and Control, or Cancel on the warning, nothing follows.
    kv::ui::resetScript(5000);
    kv::ui::clickOn(logo, MK_LBUTTON | MK_SHIFT);
    kv::ui::scriptPress(IDCANCEL);
    kv::ui::clickOn(logo, gesture);
    // One dialog after two clicks: the first click opened nothing, and the second only the
    // warning, which Cancel ended.
    EXPECT_EQ(dialogCaptions().size(), 1u);

    kv::ui::clearJournal();
    // The steps run across three dialogs in turn: OK on the warning, the checks and OK on the
    // settings, then OK on the closing message.
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptCall([](HWND window) {
        auto items = listedItems(GetDlgItem(window, 943));
        // Sorted, because the order of the printers in the list isn't what is tested here.
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, (std::vector<std::string> {"Quill on LPT1:", "Studio on FILE:"}));
        EXPECT_EQ(IsDlgButtonChecked(window, 1670), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(window, 1673), BST_CHECKED);
        // Clicking 1675 moves the choices from 1670 and 1673 to 1671 and 1672, and nothing is
        // stored before OK.
        SendMessageA(GetDlgItem(window, 1675), BM_CLICK, 0, 0);
        for (int choice : {1671, 1672})
            EXPECT_EQ(IsDlgButtonChecked(window, choice), BST_CHECKED) << choice;
        for (int choice : {1670, 1673, 1674})
            EXPECT_EQ(IsDlgButtonChecked(window, choice), BST_UNCHECKED) << choice;
    });
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptPress(IDOK);
    kv::ui::clickOn(logo, gesture);
    auto shown = dialogCaptions();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find("\"Port Settings\""), std::string::npos);
    auto entries = kv::ui::journalEntries();
    // The warning and the settings share a caption, so the captions can't tell which came first.
    // The sentence is looked up in the first dialog's full journal text instead.
    auto warning = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == "dialog"; });
    ASSERT_NE(warning, entries.end());
    EXPECT_NE(warning->text.find("Change them only when"), std::string::npos) << "the warning first";
    EXPECT_NE(shown[1].find("\"Port Settings\""), std::string::npos);
    EXPECT_NE(shown[2].find("\"Printer Communication\""), std::string::npos);
    // The moved choices have reached the registry: 6 became 8 and 1 became 0.
    EXPECT_EQ(modelPortValue("MaximumDataLinkOutputMode"), 8u);
    EXPECT_EQ(modelPortValue("EnableSafeMode"), 0u);
}

TEST_F(ToolboxDialogsTest, TheProductInformationNamesTheFamilyFromTheTrayAndTheSystemMenu)
{
    StartWithPrinter();
    kv::ui::resetScript(5000);
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptPress(IDOK);
    // The menu choice is queued before the click on the tray icon that opens the menu.
    kv::ui::chooseMenuItem(1302);
    // This is the message the main window gets from its tray icon, with the mouse event in the
    // last parameter.
    PostMessageA(ToolboxHarness::MainWindow(), WM_USER + 29, 0, WM_RBUTTONDOWN);
    // The first box must be gone before the second is asked for, so that each takes one of the two
    // scripted presses.
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return entriesOf("ended") == 1; }));
    PostMessageA(ToolboxHarness::Sheet(), WM_SYSCOMMAND, 2900, 0);
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return entriesOf("ended") == 2; }));
    auto entries = kv::ui::journalEntries();
    size_t boxes = 0;
    for (const auto& entry : entries) {
        if (entry.kind != "dialog") continue;
        EXPECT_NE(entry.text.find("\"About the Toolbox\""), std::string::npos);
        EXPECT_NE(entry.text.find("2901 \"KV Quillmark Q30/Q80 Toolbox\""), std::string::npos) << entry.text;
        ++boxes;
    }
    // The count makes sure the loop really saw both boxes, since it would pass without a single
    // dialog entry.
    EXPECT_EQ(boxes, 2u);
}

TEST_F(ToolboxDialogsTest, TheWebSitesLinkHandsTheCompletedAddressToTheBrowser)
{
    fs::path launched = m_root.path() / "launched";
    fs::path launcher = m_root.path() / "launcher";
    // The script notes the number of its arguments and then each of them. It writes to a .tmp file
    // and renames it at the end, so once the final name exists the content is complete.
    kv::test::writeFileBytes(launcher,
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + launched.string() + ".tmp\"\nmv \"" + launched.string() +
            ".tmp\" \"" + launched.string() + "\"\n");
    fs::permissions(launcher, fs::perms::owner_all);
    kv::shell::setBrowserLauncher(launcher.string());
    StartWithPrinter();
    HWND link = GetDlgItem(ToolboxHarness::Page(956), 1690);
    char text[64] = {};
    GetWindowTextA(link, text, sizeof text);
    EXPECT_STREQ(text, "www.korvane.example");
    kv::ui::clickOn(link);
    ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return fs::exists(launched); }));
    // The leading 1 shows that the address arrived as a single argument, with the scheme that the
    // link's text leaves out.
    EXPECT_EQ(kv::test::fileBytes(launched), "1\nhttp://www.korvane.example\n");
}

}  // namespace
