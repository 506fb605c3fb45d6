// Ink ordering: the retailer choice and its store, the shop address, and the
// first-start rules, with a list file of the test's own.
#include "toolbox/app/CCartridgeDialog.h"
#include "toolbox/app/CRetailerDialog.h"
#include "toolbox/app/CStoreDialog.h"
#include "toolbox/app/InkOrdering.h"

#include "platform/dc/DeviceContext.h"
#include "platform/host/CommandLine.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"
#include "platform/threads/Thread.h"
#include "platform/ui/UiTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/app/ToolboxHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Countries and their retailers are numbered from 1, and the missing 3 in [Country] is deliberate:
// reading stops there. "Tinta Store" has no section of its own. The address in [Others] ends in
// "name=", so that a typed name can be put behind it.
constexpr const char* kRetailerList = R"([Country]
1=Freedonia
2=Sylvania
4=Ruritania

[Freedonia]
1=Papier Shop
2=Tinta Store

[Sylvania]
1=Sylvan Inks

[Retailers]
sku=Q80-INK
ShowStoreDialog=0
AddQuery=1

[Papier Shop]
DisplayName=Papier Shop Ltd
DisplayNumber=555 0100
DisplayURL=www.papier.example
JumpURL=http://papier.example/order?id=q80

[Authorised Resellers]
DisplayName=Quillmark Resellers
DisplayNumber=555 0199
DisplayURL=www.quillmark.example/resellers
JumpURL=http://quillmark.example/resellers?x=1

[Others]
DisplayNumber=see the web
DisplayURL=www.quillmark.example/find
JumpURL=http://quillmark.example/find?name=
)";

using kv::test::ToolboxHarness;

// In the order of the requests, and empty as long as no shop was opened.
std::vector<std::string> inkOpenedAddresses()
{
    std::vector<std::string> addresses;
    for (const auto& request : kv::shell::browserRequests())
        addresses.push_back(request.address);
    return addresses;
}

// The tests follow one path: the retailer dialog reads the list file and stores a choice in the
// toolbox settings, and the store and cartridge dialogs read that choice to open the shop. Script
// steps are queued before ShowModal and run in order inside its message loop, so a step missing or
// too many shifts all that follow.
class InkOrderingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_toolbox, nullptr);
        // Shell, script and journal belong to the process, so what an earlier test left has to go
        // first.
        kv::shell::resetShell();
        kv::shell::setBrowserLauncher("true");
        kv::ui::resetScript(3000);
        kv::ui::clearJournal();
        m_list = (m_root.path() / "KVTBInk.ini").string();
        writeList(kRetailerList);
        // Serves as the dialogs' parent and takes the messages they post, which stay in this
        // thread's queue until postedToMain reads them.
        m_main = CreateWindowExA(0, "Static", "main", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Kept because one test replaces the command line, which other tests in the process would
        // see too.
        m_previousCommandLine = GetCommandLineA();
    }
    void TearDown() override
    {
        kv::platform::setCommandLine(m_previousCommandLine);
        DestroyWindow(m_main);
        kv::ui::disarmScript();
        kv::shell::setBrowserLauncher("xdg-open");
        kv::shell::resetShell();
        FreeLibrary(m_toolbox);
    }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so a
    // dialog made afterwards reads the full content.
    void writeList(const std::string& content) { std::ofstream(m_list, std::ios::trunc) << content; }
    // The messages posted to the main window, taken from the queue.
    std::vector<UINT> postedToMain()
    {
        std::vector<UINT> messages;
        MSG m;
        // Messages for other windows stay in the queue. Those found are removed, so a second call
        // tells only what was posted since the first.
        while (PeekMessageA(&m, m_main, 0, 0, PM_REMOVE))
            messages.push_back(m.message);
        return messages;
    }
    // The dialog is built directly in the caller's variable and is neither copied nor moved.
    CRetailerDialog retailerDialog() { return CRetailerDialog(m_main, m_list, m_toolbox); }

    kv::test::TempStateRoot m_root;
    HMODULE m_toolbox = nullptr;
    HWND m_main = nullptr;
    std::string m_list;
    std::string m_previousCommandLine;
};

// A run of spaces becomes a single "%20", and spaces at either end are dropped, so a text of
// spaces alone gives an empty one.
TEST_F(InkOrderingTest, EscapesRunsOfSpaces)
{
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {{"A  B", "A%20B"}, {"  lead and trail  ", "lead%20and%20trail"}, {"   ", ""}, {"", ""}, {"one", "one"},
        {"http://x/find?name=A B", "http://x/find?name=A%20B"}};
    for (const auto& c : cases)
        EXPECT_EQ(EscapeSpaces(c.text), c.escaped) << c.text;
    // In full the result would be "a%20b%20c". With 6 it ends after five characters: the next
    // "%20" does not fit and is left out whole, not cut to a lone "%".
    EXPECT_EQ(EscapeSpaces("a b c", 6), "a%20b");
}

TEST_F(InkOrderingTest, WithoutAListFileNothingIsShown)
{
    std::filesystem::remove(m_list);
    CRetailerDialog dialog(m_main, m_list, m_toolbox);
    EXPECT_EQ(dialog.ShowModal(), -1);
    // The message is posted although no dialog came up, so whoever waits for the end of ink
    // ordering still hears of it.
    EXPECT_EQ(postedToMain(), std::vector<UINT> {kInkOrderingDoneMessage});
    EXPECT_TRUE(kv::ui::journalEntries().empty());
    EXPECT_EQ(HasRetailerChoice(), 0);
}

TEST_F(InkOrderingTest, ASilentFirstStartStoresTheAuthorisedResellers)
{
    std::string list = kRetailerList;
    // 10 is the length of "AddQuery=1", which is put back with the new key behind it. That keeps
    // the key in [Retailers], where the other switches are.
    list.replace(list.find("AddQuery=1"), 10, "AddQuery=1\nShowThankyouDialog=0");
    writeList(list);
    CRetailerDialog dialog(m_main, m_list, m_toolbox);
    // -1 is also the answer without a list file; what tells the two apart is that this time a
    // choice was stored.
    EXPECT_EQ(dialog.ShowModal(), -1);
    EXPECT_EQ(postedToMain(), std::vector<UINT> {kInkOrderingDoneMessage});
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayName"), "Quillmark Resellers");
    EXPECT_EQ(ToolboxHarness::StoredString("JumpURL"), "http://quillmark.example/resellers?x=1");
    EXPECT_EQ(ToolboxHarness::StoredString("sku"), "Q80-INK");
    EXPECT_EQ(ToolboxHarness::StoredString("lang"), "en-US");
    // Exactly 4, the same word Cancel stores. "AddQuery=1" in the list adds nothing to it on this
    // path.
    EXPECT_EQ(ToolboxHarness::StoredWord("Refillo"), 4);
    EXPECT_EQ(HasRetailerChoice(), 1);
}

TEST_F(InkOrderingTest, TheCountriesAndTheirRetailersFillTheLists)
{
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptCall([](HWND window) {
        // The numbers in the list are 1, 2 and 4. Reading ends at the missing 3, so Ruritania does
        // not appear.
        EXPECT_EQ(SendDlgItemMessageA(window, CRetailerDialog::kCountryList, CB_GETCOUNT, 0, 0), 2);  // 1 and 2
        // The first country is chosen from the start, and these are the two retailers of
        // Freedonia.
        EXPECT_EQ(SendDlgItemMessageA(window, CRetailerDialog::kRetailerList, LB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(IsDlgButtonChecked(window, CRetailerDialog::kFromList), BST_CHECKED);
        // The name can be typed only when the other option is chosen.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, CRetailerDialog::kTypedName)));
    });
    // Entry 1 is Sylvania, counted from 0. Its single retailer has to replace the two of
    // Freedonia, not join them.
    kv::ui::scriptChoose(CRetailerDialog::kCountryList, 1);
    kv::ui::scriptCall([](HWND window) {
        EXPECT_EQ(SendDlgItemMessageA(window, CRetailerDialog::kRetailerList, LB_GETCOUNT, 0, 0), 1);
    });
    kv::ui::scriptChoose(CRetailerDialog::kCountryList, 0);
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    // The first retailer of Freedonia, its address with its spaces escaped.
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayName"), "Papier Shop Ltd");
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayURL"), "www.papier.example");
    EXPECT_EQ(ToolboxHarness::StoredString("JumpURL"), "http://papier.example/order?id=q80");
    // "AddQuery=1" sets this bit when the user confirms. The 4 that Cancel stores is absent, so
    // the dialog can be offered again.
    EXPECT_EQ(ToolboxHarness::StoredWord("Refillo"), kRefilloAddQuery);
    EXPECT_EQ(postedToMain(), std::vector<UINT> {kInkOrderingDoneMessage});
}

TEST_F(InkOrderingTest, ARetailerWithoutASectionIsItsOwnName)
{
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptChoose(CRetailerDialog::kRetailerList, 1);
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    // Without a section each key falls back to the retailer's name. It is escaped for JumpURL
    // alone, the one that is used as an address.
    for (const char* key : kRetailerKeys)
        EXPECT_EQ(ToolboxHarness::StoredString(key), std::string(key) == "JumpURL" ? "Tinta%20Store" : "Tinta Store")
            << key;
}

TEST_F(InkOrderingTest, ATypedRetailerGoesToTheOthersAddress)
{
    CRetailerDialog dialog = retailerDialog();
    // The option comes before the text, because the name field is disabled while the list is in
    // use.
    kv::ui::scriptPress(CRetailerDialog::kTyped);
    kv::ui::scriptType(CRetailerDialog::kTypedName, "A  B");
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    // The stored name keeps both spaces as typed; only in the address does the run shrink to one
    // "%20", behind the "name=" of the [Others] entry.
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayName"), "A  B");
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayNumber"), "see the web");
    EXPECT_EQ(ToolboxHarness::StoredString("JumpURL"), "http://quillmark.example/find?name=A%20B");
    // Both bits together: the name was typed, and the list asks for the query.
    EXPECT_EQ(ToolboxHarness::StoredWord("Refillo"), kRefilloTyped | kRefilloAddQuery);

    // Offered again, the typed choice is shown as typed.
    CRetailerDialog again = retailerDialog();
    // The name is compared with its two spaces, so it must have come from the stored name and not
    // from the escaped address.
    kv::ui::scriptCall([](HWND window) {
        EXPECT_EQ(IsDlgButtonChecked(window, CRetailerDialog::kTyped), BST_CHECKED);
        char name[80] = {};
        GetDlgItemTextA(window, CRetailerDialog::kTypedName, name, sizeof name);
        EXPECT_STREQ(name, "A  B");
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(again.ShowModal(), IDOK);
}

TEST_F(InkOrderingTest, CancelStoresTheResellersAndIsNotOfferedAgain)
{
    kv::platform::setCommandLine("kvtbox \"-ie\"");
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptPress(IDCANCEL);
    // The caller is told of the Cancel although a choice was stored.
    EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
    EXPECT_EQ(ToolboxHarness::StoredString("DisplayName"), "Quillmark Resellers");
    EXPECT_EQ(ToolboxHarness::StoredWord("Refillo"), 4);
    // "-ie": the main window is closed, which ends the toolbox.
    EXPECT_EQ(postedToMain(), (std::vector<UINT> {WM_CLOSE, kInkOrderingDoneMessage}));

    CRetailerDialog next = retailerDialog();
    // Here -1 comes without any message, unlike the start without a list file, which still posts
    // its end.
    EXPECT_EQ(next.ShowModal(), -1);
    EXPECT_TRUE(postedToMain().empty());
    // The cartridge dialog's "choose retailer" clears the bit: offered again.
    ToolboxHarness::StoreWord("Refillo", 0x10);
    // 0x10 lacks the bit 4 that Cancel stored, and that alone decides here: the list file is the
    // same as before.
    EXPECT_EQ(retailerDialog().CanCreate(), 1);
}

TEST_F(InkOrderingTest, TheShopOpensAtOnceWithoutTheStoreDialog)
{
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptPress(IDOK);
    dialog.ShowModal();
    kv::ui::clearJournal();
    CStoreDialog store(m_main, m_toolbox);
    // With "ShowStoreDialog=0" the answer is IDOK without a window, so no step is scripted for it.
    EXPECT_EQ(store.ShowModal(), IDOK);
    // The stored address already has a "?", so both parts are joined with "&": first the sku from
    // the list, then the language.
    EXPECT_EQ(
        inkOpenedAddresses(), std::vector<std::string> {"http://papier.example/order?id=q80&sku=Q80-INK&lang=en-US"});

    // An address that carries both already opens as it is.
    ToolboxHarness::StoreString("JumpURL", "http://papier.example/order?sku=1&lang=de");
    EXPECT_EQ(ShopAddress(), "http://papier.example/order?sku=1&lang=de");
    // Without bit 0x10 the address alone.
    ToolboxHarness::StoreWord("Refillo", 0);
    ToolboxHarness::StoreString("JumpURL", "http://papier.example/order");
    EXPECT_EQ(ShopAddress(), "http://papier.example/order");
}

TEST_F(InkOrderingTest, TheStoreDialogShowsTheRetailerLines)
{
    std::string list = kRetailerList;
    // 17 is the length of "ShowStoreDialog=0"; the rest of the list stays as it was.
    list.replace(list.find("ShowStoreDialog=0"), 17, "ShowStoreDialog=1");
    writeList(list);
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptPress(IDOK);
    dialog.ShowModal();
    CStoreDialog store(m_main, m_toolbox);
    kv::ui::scriptCall([](HWND window) {
        HWND address = GetDlgItem(window, CStoreDialog::kAddressLine);
        ASSERT_NE(address, nullptr);
        char text[64] = {};
        GetWindowTextA(address, text, sizeof text);
        EXPECT_STREQ(text, "www.papier.example");
        // With the dialog shown, the shop must wait for a click or for OK.
        EXPECT_TRUE(kv::shell::browserRequests().empty());
    });
    // The name stands out above the number; the address is drawn in blue
    // and takes the mouse: the hand over it, the shop on a click.
    kv::ui::scriptCall([&](HWND window) {
        HWND address = GetDlgItem(window, CStoreDialog::kAddressLine);
        std::vector<RECT> lines;
        // The children come in their window order, so lines[0] is the name, lines[1] the number
        // and lines[2] the address. The checks below rely on that order.
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char text[64] = {};
            GetWindowTextA(child, text, sizeof text);
            if (std::string(text) == "Papier Shop Ltd" || std::string(text) == "555 0100" || child == address) {
                RECT r {};
                GetWindowRect(child, &r);
                lines.push_back(r);
            }
        }
        ASSERT_EQ(lines.size(), 3u);
        // A margin of more than 3 pixels, so that a mere rounding difference does not count as a
        // larger heading.
        EXPECT_GT(lines[0].bottom - lines[0].top, lines[1].bottom - lines[1].top + 3);
        RECT client {};
        GetClientRect(window, &client);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            // GetWindowRect gave screen coordinates. The rectangle is passed as its two corner
            // points, and after this it can be compared with the client area.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&lines[i]), 2);
            // The margins left and right may differ by one pixel, when the space left over is odd.
            EXPECT_NEAR(lines[i].left, client.right - lines[i].right, 1) << "centred";
            if (i > 0) {
                EXPECT_EQ(lines[i].top, lines[i - 1].bottom + 10);
            }
        }
        // This name is too wide at the starting size, so the heading must have been made smaller.
        EXPECT_LT(store.HeadingFit().points, CStoreDialog::kHeadingPoints);
        // Clears the entries from showing the dialog, so that exactly one cursor, the hand, is
        // left to find.
        kv::ui::clearJournal();
        kv::ui::pointAt(address);
        std::vector<std::string> cursors;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "cursor") cursors.push_back(entry.text);
        EXPECT_EQ(cursors, std::vector<std::string> {"libKVTBRES.so #2645"});
        kv::ui::clickOn(address);
        // The click opens the shop and leaves the dialog open. OK opens it once more, which makes
        // the two requests counted at the end.
        EXPECT_EQ(inkOpenedAddresses().size(), 1u);

        HBITMAP picture = kv::ui::renderWindow(window);
        kv::dc::Image image = kv::dc::imageOf(picture);
        DeleteObject(picture);
        size_t blue = 0;
        // Only pixels of exactly this colour count; edges blended with the background do not.
        for (uint32_t pixel : image.pixels)
            blue += pixel == 0x0000C8;
        EXPECT_GT(blue, 20u);
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(store.ShowModal(), IDOK);
    EXPECT_EQ(inkOpenedAddresses().size(), 2u);
}

// The thank-you text names the printer at the largest size, from 20 points
// down, at which its lines fit the box right of control 1637.
TEST_F(InkOrderingTest, TheThankYouTextShrinksUntilItFits)
{
    // Kept in a variable because the scripted step asks the dialog for its fit and box while its
    // window is open.
    CRetailerDialog dialog = retailerDialog();
    std::filesystem::path png = m_root.path() / "retailer.png";
    kv::ui::scriptCall([&](HWND window) {
        char title[128] = {};
        GetWindowTextA(window, title, sizeof title);
        EXPECT_STREQ(title, "KV Quillmark Q30/Q80");
        HBITMAP picture = kv::ui::renderWindow(window);
        ASSERT_TRUE(kv::dc::savePng(picture, png));
        DeleteObject(picture);
        TextFit fit = dialog.ThankYouFit();
        // Both limits are strict: the text did not fit at the starting size, and the search ended
        // before the smallest one.
        EXPECT_LT(fit.points, CRetailerDialog::kThankYouPoints);
        EXPECT_GT(fit.points, kSmallestTextPoints);
        // Each point lost adds 30 to the weight, so that small text stays readable: from 20 points
        // down to 14 it is 400 + 30 * 6 = 580.
        EXPECT_EQ(fit.weight, FW_NORMAL + 30 * (CRetailerDialog::kThankYouPoints - fit.points));

        // At that size each line fits the width and the wrapped text the
        // height; a point larger they do not.
        RECT box = dialog.ThankYouBox();
        std::string text =
            "Thank you for choosing the KV Quillmark Q30/Q80.\nChoose where you buy ink and paper for it.";
        HDC dc = kv::dc::createImageDC(400, 300);
        // Repeats the measurement apart from the dialog. The weight is worked out for each size,
        // since heavier letters are wider. The wrapped text has to fit the height and each of its
        // two lines the width; the height alone would accept a line broken in two.
        auto wrappedFits = [&](int points) {
            HFONT font = DialogFontAt(window, dc, points, FW_NORMAL + 30 * (CRetailerDialog::kThankYouPoints - points));
            HGDIOBJ old = SelectObject(dc, font);
            RECT measure = box;
            int height = DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK);
            SIZE first {}, second {};
            size_t cut = text.find('\n');
            GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(cut), &first);
            GetTextExtentPoint32A(dc, text.c_str() + cut + 1, -1, &second);
            // The font goes out of the device context before it is deleted, since one still
            // selected must not be.
            SelectObject(dc, old);
            DeleteObject(font);
            return height <= box.bottom - box.top && std::max(first.cx, second.cx) <= box.right - box.left;
        };
        // Only both checks together show that the size is the largest possible: this one fits, and
        // one point more does not.
        EXPECT_TRUE(wrappedFits(fit.points));
        EXPECT_FALSE(wrappedFits(fit.points + 1));
        DeleteDC(dc);

        // The picture: text in the box, nothing right of it.
        HBITMAP saved = kv::dc::loadPng(png);
        ASSERT_NE(saved, nullptr);
        kv::dc::Image image = kv::dc::imageOf(saved);
        DeleteObject(saved);
        POINT origin {0, 0};
        ClientToScreen(window, &origin);
        RECT frame {};
        GetWindowRect(window, &frame);
        // The picture starts at the window's frame, but the box is in client coordinates. dx and
        // dy are the width of the frame at the left and the height of frame and title at the top.
        const int dx = origin.x - frame.left, dy = origin.y - frame.top;
        RECT client {};
        GetClientRect(window, &client);
        const uint32_t face = 0xC0C0C0;
        size_t inked = 0, outside = 0;
        // The columns run past the box to the edge of the client area, to catch text that sticks
        // out. Every pixel that differs from the background counts, blended edges included.
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < client.right; ++x) {
                uint32_t pixel = image.pixels[static_cast<size_t>((y + dy) * image.width + x + dx)];
                if (pixel == face) continue;
                (x < box.right ? inked : outside) += 1;
            }
        EXPECT_GT(inked, 100u);
        EXPECT_EQ(outside, 0u);
    });
    kv::ui::scriptPress(IDCANCEL);
    dialog.ShowModal();
}

TEST_F(InkOrderingTest, TheUpdateButtonDownloadsTheListBesideIt)
{
    kv::test::LoopbackHttpServer server;
    std::string fetched = "[Country]\r\n1=Elbonia\r\n";
    server.serve("/refillo/retailers.ini", {200, fetched});
    // The list's address and size limit are toolbox settings; by default
    // the address lies on the capability data's web site.
    EXPECT_EQ(RetailerListAddress(), "http://www.korvane.example/refillo/retailers.ini");
    // 1048576 bytes.
    EXPECT_EQ(RetailerListLimit(), 1u << 20);
    // Stored after the defaults were checked and before the button is pressed, so the download
    // goes to the loopback server.
    ToolboxHarness::StoreString("RetailerListAddress", server.address("/refillo/retailers.ini"));
    CRetailerDialog dialog = retailerDialog();
    // The button opens the progress dialog inside the retailer dialog. The next step therefore
    // runs in the progress dialog, and the one after it again in the retailer dialog.
    kv::ui::scriptPress(CRetailerDialog::kUpdateList);
    // The progress dialog's step: waits, handling the worker's messages to
    // the dialog, until the finished transfer has asked the dialog to close.
    std::filesystem::path downloaded = m_root.path() / "drives" / "c" / "kvw12Ink.ini";
    kv::ui::scriptCall([&](HWND progress) {
        MSG pending;
        // Gives up after about 10 s. The close message is only looked at and not removed: the
        // dialog's own loop still needs it, or the dialog would stay open.
        for (int i = 0; i < 1000 && !PeekMessageA(&pending, progress, WM_CLOSE, WM_CLOSE, PM_NOREMOVE); ++i)
            Sleep(10);
    });
    kv::ui::scriptCall([](HWND window) {
        // Filled again from the program's own list, which the download left alone.
        EXPECT_EQ(SendDlgItemMessageA(window, CRetailerDialog::kCountryList, CB_GETCOUNT, 0, 0), 2);
    });
    kv::ui::scriptPress(IDCANCEL);
    dialog.ShowModal();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine, "GET /refillo/retailers.ini HTTP/1.0");
    // Reads the file anew at each call, in binary so that "\r\n" is kept, and can thus be used
    // before and after the refused download.
    auto downloadedText = [&] {
        std::ifstream in(downloaded, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(downloadedText(), fetched);

    // A list above the limit is refused and leaves the last one; the
    // progress dialog stays until the user closes it.
    ToolboxHarness::StoreDWord("RetailerListLimit", 10);
    ToolboxHarness::StoreWord("Refillo", 0);  // offered again after the Cancel above
    server.serve("/refillo/retailers.ini", {200, "[Country]\r\n1=Elbonia\r\n2=Ruritania\r\n"});
    CRetailerDialog again = retailerDialog();
    kv::ui::scriptPress(CRetailerDialog::kUpdateList);
    // Gives the transfer time to be refused, so that the Cancel after it closes a finished dialog.
    kv::ui::scriptCall([](HWND) { Sleep(200); });
    // The first Cancel closes the progress dialog, the second the retailer dialog below it.
    kv::ui::scriptPress(IDCANCEL);
    kv::ui::scriptPress(IDCANCEL);
    again.ShowModal();
    // The server was asked a second time: the limit is applied to its answer and does not prevent
    // the request.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(downloadedText(), fetched);
}

// The cartridge dialog orders from the chosen retailer's shop.
TEST_F(InkOrderingTest, TheCartridgeDialogOpensTheShop)
{
    // The choice has to be stored first, since the cartridge dialog takes the shop's address from
    // the settings.
    CRetailerDialog dialog = retailerDialog();
    kv::ui::scriptPress(IDOK);
    dialog.ShowModal();
    CCartridgeDialog cartridges(m_main, m_toolbox);
    kv::ui::scriptPress(1610);
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(cartridges.ShowModal(), IDOK);
    // The same address the store dialog opens for this retailer. The list has "ShowStoreDialog=0",
    // so no further dialog comes between and the script needs no step for one.
    EXPECT_EQ(
        inkOpenedAddresses(), std::vector<std::string> {"http://papier.example/order?id=q80&sku=Q80-INK&lang=en-US"});
}

}  // namespace
