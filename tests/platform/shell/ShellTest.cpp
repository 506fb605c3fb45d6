// The shell stand-ins: the browser gets only http and https addresses, as
// one argument; tray icons and training cards talk to their windows.
#include "platform/shell/ShellControl.h"

#include "platform/registry/Registry.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ShellExecuteA and FindExecutableA return a number dressed as a handle: above 32 means success,
// and 32 or less is an error code such as SE_ERR_FNF.
intptr_t code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell's records outlive a single test, and the tests compare exact counts, so they
        // must start from empty ones.
        kv::shell::resetShell();
        m_launcher = m_root.path() / "launcher";
        m_out = m_root.path() / "launched";
        // The script writes the number of its arguments and then each one on its own line, so one
        // argument "a b" gives "1" and "a b", while two would give "2". It writes to a .tmp file
        // and renames it, so launched() cannot read a half-written result.
        kv::test::writeFileBytes(m_launcher,
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + m_out.string() + ".tmp\"\nmv \"" + m_out.string() +
                ".tmp\" \"" + m_out.string() + "\"\n");
        // The launcher has to be executable, and the fresh file is given that right here.
        fs::permissions(m_launcher, fs::perms::owner_all);
        kv::shell::setBrowserLauncher(m_launcher.string());
    }
    // The launcher setting is global, so it is put back for tests that follow; the script it named
    // belongs to this test's own folder.
    void TearDown() override { kv::shell::setBrowserLauncher("xdg-open"); }

    // What the launcher was given; empty when it did not run within a while.
    std::string launched()
    {
        // The launcher runs as a process of its own, so its output may come later than the call's
        // return. The wait is at most 500 times 10 ms, about five seconds.
        for (int i = 0; i < 500 && !fs::exists(m_out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return kv::test::fileBytes(m_out);
    }

    kv::test::TempStateRoot m_root;
    fs::path m_launcher, m_out;
};

TEST_F(ShellTest, WebAddressReachesTheLauncherAsOneArgument)
{
    const char* address = "https://shop.example.com/ink?model=KV 1&x=$(id)";
    EXPECT_LE(code(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL)), 32)
        << "a blank is refused";
    // The blank is now written as %20. The characters a command shell would act on stay in, and
    // must arrive unchanged, which shows that no shell takes the address apart.
    address = "https://shop.example.com/ink?model=KV%201&x=$(id);a|b";
    EXPECT_GT(code(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(launched(), std::string("1\n") + address + "\n");
    // A refused address is recorded as well, with launched false, so both calls appear in order.
    auto requests = kv::shell::browserRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].launched);
    EXPECT_TRUE(requests[1].launched);
}

TEST_F(ShellTest, EverythingButAWebAddressIsRefused)
{
    // Each row breaks one condition: a scheme other than http or https, an address without a host,
    // a character before the scheme, a line break inside, a program that does not exist,
    // parameters given beside an address, or a verb other than open.
    const struct {
        const char* verb;
        const char* file;
        const char* parameters;
    } refused[] = {
        {"open", "file:///etc/passwd", nullptr},
        {"open", "javascript:alert(1)", nullptr},
        {"open", "/usr/bin/xterm", nullptr},
        {"open", "C:\\Temp\\KVW1.htm", nullptr},
        {"open", "http://", nullptr},
        {"open", "http:///etc/passwd", nullptr},
        {"open", "-http://example.com", nullptr},
        {"open", "http://example.com\n--help", nullptr},
        {"open", "/nonexistent/firefox", "https://example.com"},
        {"open", "https://example.com", "--new-window"},
        {"open", "launcher", "https://example.com"},  // a program only by its path
        {"print", "https://example.com", nullptr},
        {"open", nullptr, nullptr},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file ? r.file : "(null)");
        EXPECT_LE(code(ShellExecuteA(nullptr, r.verb, r.file, r.parameters, nullptr, SW_SHOWNORMAL)), 32);
    }
    // The launcher itself, with anything but one web address.
    for (const char* parameters : {"--help", "https://example.com --help", "file:///etc/passwd"})
        EXPECT_LE(code(ShellExecuteA(nullptr, "open", m_launcher.c_str(), parameters, nullptr, SW_SHOWNORMAL)), 32)
            << parameters;
    // A null verb counts as open, and the scheme is matched without regard to case, yet the
    // address is passed on as it was written.
    EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, "HTTP://example.com/", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(launched(), "1\nHTTP://example.com/\n") << "only the allowed address ran the launcher";
}

// A program found for a page is run with the address as its one argument.
TEST_F(ShellTest, AProgramRunsWithAWebAddressAsItsParameters)
{
    // The semicolon must not split the parameters: the whole text is one argument.
    EXPECT_GT(code(ShellExecuteA(nullptr, "open", m_launcher.c_str(), "https://example.com/a;b", nullptr, 0)), 32);
    EXPECT_EQ(launched(), "1\nhttps://example.com/a;b\n");
    auto starts = kv::shell::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].path, m_launcher.string());
    EXPECT_EQ(starts[0].arguments, std::vector<std::string> {"https://example.com/a;b"});
}

// It used to find nothing for any file.
TEST_F(ShellTest, FindExecutableNamesTheProgramOfAnExistingPage)
{
    const fs::path page = m_root.path() / "page.htm";
    kv::test::writeFileBytes(page, "");
    kv::test::writeFileBytes(m_root.path() / "notes.txt", "");
    // The buffer starts with a text that is no answer, so a call that left it alone would be
    // noticed.
    char program[MAX_PATH] = "x";
    // Without an association a page opens with the browser launcher.
    EXPECT_GT(code(FindExecutableA(page.c_str(), nullptr, program)), 32);
    EXPECT_EQ(program, m_launcher.string());
    // A bare file name is looked up in the folder given as the second argument.
    EXPECT_GT(code(FindExecutableA("page.htm", m_root.path().c_str(), program)), 32);
    EXPECT_EQ(program, m_launcher.string());

    // The registry's file type of the extension comes first.
    const fs::path viewer = m_root.path() / "viewer.exe";
    kv::test::writeFileBytes(viewer, "#!/bin/sh\n");
    fs::permissions(viewer, fs::perms::owner_all);
    // A null value name sets the key's default value, and the size counts the closing zero. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto setDefault = [](const char* keyName, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    };
    // The lookup takes two steps: the extension names the file type, and the type's open command
    // names the program. The quoted path is taken from the command, without the "%1" behind it.
    setDefault(".txt", "txtfile");
    setDefault("txtfile\\shell\\open\\command", "\"" + viewer.string() + "\" \"%1\"");
    EXPECT_GT(code(FindExecutableA((m_root.path() / "notes.txt").c_str(), nullptr, program)), 32);
    EXPECT_EQ(program, viewer.string());

    const struct {
        const char* file;
        intptr_t answer;
    } failing[] = {
        {"missing.htm", SE_ERR_FNF},
        {nullptr, SE_ERR_FNF},
    };
    for (const auto& f : failing) {
        // The buffer is filled anew for each row, so an empty text afterwards proves that the
        // failing call cleared it.
        std::strcpy(program, "x");
        EXPECT_EQ(code(FindExecutableA(f.file, nullptr, program)), f.answer);
        EXPECT_STREQ(program, "");
    }
    kv::test::writeFileBytes(m_root.path() / "data.bin", "");
    // The file exists but its extension has no file type, which gives a different error from a
    // missing file.
    EXPECT_EQ(code(FindExecutableA((m_root.path() / "data.bin").c_str(), nullptr, program)), SE_ERR_NOASSOC);
    // Pages fall back on the browser launcher, so when that program is gone the same page has no
    // association either.
    kv::shell::setBrowserLauncher((m_root.path() / "missing").string());
    EXPECT_EQ(code(FindExecutableA(page.c_str(), nullptr, program)), SE_ERR_NOASSOC);
}

TEST_F(ShellTest, AnAddressBeginningWithWwwOpensAsHttp)
{
    EXPECT_GT(code(ShellExecuteA(nullptr, "open", "WWW.korvane.example/ink", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(launched(), "1\nhttp://WWW.korvane.example/ink\n");
    // These have a blank inside, no dot after www, and a blank in front; none of them may be
    // mended into an address.
    for (const char* refused : {"www.korvane.example two", "wwwkorvane.example", " www.korvane.example"}) {
        SCOPED_TRACE(refused);
        EXPECT_LE(code(ShellExecuteA(nullptr, "open", refused, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    }
}

TEST_F(ShellTest, MissingLauncherIsAFailure)
{
    kv::shell::setBrowserLauncher((m_root.path() / "missing").string());
    EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "https://example.com", nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_FNF);
}

// The last message is kept as window properties that the test reads back. The message goes in the
// high word and the low word of lParam below it: WM_USER + 29 is 0x041D and WM_LBUTTONDOWN is
// 0x0201, which gives 0x041D0201.
LRESULT trayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 29 || msg == WM_TCARD) {
        SetPropA(hwnd, "last", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(msg << 16 | (lParam & 0xFFFF))));
        SetPropA(hwnd, "param", reinterpret_cast<HANDLE>(wParam));
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(ShellTest, TrayIconLivesFromAddToDeleteAndForwardsClicks)
{
    WNDCLASSA wc {};
    wc.lpfnWndProc = trayProc;
    wc.lpszClassName = "KvTrayTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "KvTrayTest", "KVTBOX", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    NOTIFYICONDATAA data {};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1234;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = WM_USER + 29;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    // The window and ID together name an icon, so adding the same pair again fails.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    // Only the tip is flagged now, so the change must leave the callback message from the add in
    // place, as checked below.
    data.uFlags = NIF_TIP;
    std::strcpy(data.szTip, "Office Printer: ready");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    auto icons = kv::shell::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Office Printer: ready");
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 29);

    ASSERT_TRUE(kv::shell::clickTrayIcon(hwnd, 1234, WM_LBUTTONDOWN));
    MSG msg;
    // The click is read from the window only after the queue has been emptied, so that a posted
    // message has reached trayProc.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(hwnd, "last")), (WM_USER + 29) << 16 | WM_LBUTTONDOWN);
    // For a tray message wParam carries the icon's ID.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(hwnd, "param")), 1234u);

    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_FALSE(kv::shell::clickTrayIcon(hwnd, 1234, WM_LBUTTONDOWN));
    // The icon was deleted, so its window and ID are free again; the structure size of 12 is what
    // makes this add fail.
    data.cbSize = 12;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));

    EXPECT_TRUE(WinHelpA(hwnd, "kvtbox.hlp>second", HELP_TCARD | HELP_CONTEXT, 2071));
    EXPECT_TRUE(kv::shell::trainingCardOpen());
    EXPECT_TRUE(kv::shell::trainingCardAction(IDOK, 7));
    // No message loop runs in between, so the card's message must reach the window before
    // trainingCardAction returns. The 7 arrives as lParam.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(hwnd, "last")), WM_TCARD << 16 | 7u);
    EXPECT_TRUE(WinHelpA(hwnd, "kvtbox.hlp", HELP_QUIT, 0));
    // Quitting help closes the card, and an action without an open card is refused.
    EXPECT_FALSE(kv::shell::trainingCardAction(IDOK, 7));
    auto help = kv::shell::helpRequests();
    // Both calls to WinHelpA are recorded, the quit included; the card actions are not.
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].file, "kvtbox.hlp>second");
    EXPECT_EQ(help[0].data, 2071u);
    DestroyWindow(hwnd);
}

}  // namespace

namespace {

TEST_F(ShellTest, ALocalPageOpensWhenItExistsAndIsNoProgram)
{
    fs::path page = m_root.path() / "KVW1.htm", program = m_root.path() / "KVW2.htm";
    kv::test::writeFileBytes(page, "<HTML></HTML>");
    // The page gets no execute right, while the second file does. That right is what sets them
    // apart, as both have the .htm ending.
    fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write);
    kv::test::writeFileBytes(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    const struct {
        fs::path file;
        bool opens;
    } cases[] = {
        {program, false},
        {m_root.path() / "missing.htm", false},
        {m_root.path(), false},  // a folder
        {page, true},
    };
    // The page that may open comes last. Any earlier row that ran the launcher would be reported
    // by its own check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        intptr_t result = code(ShellExecuteA(nullptr, "open", c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_EQ(result > 32, c.opens);
    }
    // The launcher gets the page's plain path as its one argument, not a file: address.
    EXPECT_EQ(launched(), "1\n" + page.string() + "\n");
}

}  // namespace
