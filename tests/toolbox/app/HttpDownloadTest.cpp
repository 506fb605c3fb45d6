// Downloads through the internet client library from a loopback HTTP server,
// with the progress dialog.
#include "toolbox/app/CDownloadDialog.h"
#include "toolbox/app/HttpDownload.h"

#include "platform/modules/Modules.h"
#include "platform/threads/Thread.h"
#include "platform/ui/UiTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kv::test::LoopbackHttpServer;

// Binary mode keeps the "\r\n" of the served lists, so the result compares byte for byte. A file
// that cannot be opened gives an empty string, which makes a missing target fail a comparison
// instead of stopping the test.
std::string downloadedBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same size always gives the same bytes, so a test can serve one call's result and compare the
// download with another's. The body is cut to exactly the size asked for: 50 takes four lines of
// 13 bytes, 52 in all, and loses the last "\r\n".
std::string listBody(size_t size)
{
    std::string body;
    for (size_t i = 0; body.size() < size; ++i)
        body += "[Retailer" + std::to_string(i) + "]\r\n";
    body.resize(size);
    return body;
}

// The texts the percentage control was given, in order.
std::vector<std::string> g_percentTexts;
// The control's own procedure, kept while recordPercent stands in its place. Both are globals
// because a window procedure is a plain function that cannot capture the test's variables.
WNDPROC g_percentProcedure = nullptr;

// The text is copied at once, since the pointer need only be valid while the message is handled.
// Passing the message on lets the control still take the text.
LRESULT recordPercent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT && lParam) g_percentTexts.emplace_back(reinterpret_cast<const char*>(lParam));
    return CallWindowProcA(g_percentProcedure, window, message, wParam, lParam);
}

// Every test has its own server and folder. The server is a member, so it outlives each transfer
// the test body makes.
class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as data: the dialogs need the module's resources, and no code in it is run.
        m_toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_toolbox, nullptr);
        kv::ui::resetScript(5000);
        // A folder below the root, so that other things kept under the root are not counted by
        // expectOnlyTarget.
        m_folder = m_root.path() / "toolbox";
        std::filesystem::create_directories(m_folder);
        m_target = m_folder / "KVTBInk.ini";
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        FreeLibrary(m_toolbox);
    }
    // No temporary is left beside the target.
    void expectOnlyTarget(bool exists)
    {
        // Entries are counted whatever their names: true expects exactly one, false an empty
        // folder. A temporary left next to the target would make two.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder))
            ++files;
        EXPECT_EQ(files, exists ? 1u : 0u);
    }

    kv::test::TempStateRoot m_root;
    LoopbackHttpServer m_server;
    HMODULE m_toolbox = nullptr;
    std::filesystem::path m_folder, m_target;
};

// The scheme may stand anywhere in the text, and what comes before it is dropped. A backslash ends
// the host as a slash does, and the separator stays at the start of the path. A port stays with
// the host. An address without a scheme, or without a separator after the host, is refused.
TEST_F(HttpDownloadTest, SplitsAddressesAtTheFirstSeparatorAfterTheScheme)
{
    const struct {
        const char* address;
        bool ok;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://www.quillmark.example/refillo/retailers.ini", true, "www.quillmark.example", "/refillo/retailers.ini"},
        {"http://host\\dir/file", true, "host", "\\dir/file"},
        {"http://127.0.0.1:8080/x", true, "127.0.0.1:8080", "/x"},
        {"see http://host/x", true, "host", "/x"},
        {"www.quillmark.example/refillo", false, "", ""},
        {"http://host", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Fresh strings for each case: a refusal has to leave both empty, and the parts of the
        // case before would hide that.
        std::string host, path;
        EXPECT_EQ(SplitHttpAddress(c.address, host, path), c.ok);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(path, c.path);
    }
    std::string host, path;
    // With its slash the path has 301 characters. Overlong parts are cut to 255 each and the call
    // still succeeds.
    ASSERT_TRUE(SplitHttpAddress("http://" + std::string(300, 'h') + "/" + std::string(300, 'p'), host, path));
    EXPECT_EQ(host.size(), 255u);
    EXPECT_EQ(path.size(), 255u);
}

TEST_F(HttpDownloadTest, TheListArrivesWholeWithProgressInStepsOfFive)
{
    m_server.serve("/refillo/retailers.ini", {200, listBody(2000)});
    // Cleared before the dialog exists, so the animation entry looked for at the end comes from
    // this dialog.
    kv::ui::clearJournal();
    CDownloadDialog dialog(nullptr, {}, m_toolbox);
    ASSERT_EQ(dialog.ShowModeless(), 1);
    HWND window = dialog.Window();
    HWND percent = GetDlgItem(window, CDownloadDialog::kPercentage);
    // Emptied after the dialog is shown and before the control's procedure is replaced, so that
    // the transfer's texts alone are compared.
    g_percentTexts.clear();
    g_percentProcedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(percent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordPercent)));

    // The window in the request is what the progress goes to; the tests that pass nullptr there
    // run without a dialog.
    HttpDownloadRequest request {m_server.address("/refillo/retailers.ini"), m_target.string(), window};
    EXPECT_TRUE(HttpDownload(request));
    EXPECT_EQ(downloadedBytes(m_target), listBody(2000));
    std::vector<std::string> expected;
    // From 0 to 100 in fives makes 21 texts. Comparing the whole vectors also finds a step that is
    // skipped, repeated or out of order.
    for (int p = 0; p <= 100; p += 5)
        expected.push_back(std::to_string(p) + "%");
    EXPECT_EQ(g_percentTexts, expected);
    char address[256] = {};
    GetDlgItemTextA(window, CDownloadDialog::kAddress, address, sizeof address);
    EXPECT_EQ(address, request.address);
    // The bar is expected at 0 once the call has returned, although the last text was "100%".
    EXPECT_EQ(SendDlgItemMessageA(window, CDownloadDialog::kProgressBar, PBM_GETPOS, 0, 0), 0);
    // The animation plays the clip of the dialog's module.
    EXPECT_TRUE(SendDlgItemMessageA(window, CDownloadDialog::kAnimation, ACM_ISPLAYING, 0, 0));
    EXPECT_NE(kv::ui::describeWindow(GetDlgItem(window, CDownloadDialog::kAnimation)).find("clip \"WORKING_AVI\""),
        std::string::npos);

    // The dialog closes itself on the message the transfer posted.
    MSG message;
    // No modal loop runs here, so the posted message waits until it is dispatched by hand; the
    // window has to be gone afterwards.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    EXPECT_FALSE(IsWindow(window));

    // A copy of its own that can be changed, which the lookup with [] needs. The header's name is
    // looked up in lower case.
    std::vector<LoopbackHttpServer::Request> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /refillo/retailers.ini HTTP/1.0");
    EXPECT_EQ(requests[0].headers["user-agent"], "GETINKINI");
    expectOnlyTarget(true);
    bool opened = false;
    for (const auto& entry : kv::ui::journalEntries())
        opened |= entry.kind == "animation" && entry.text == "open libKVTBRES.so WORKING_AVI, 8 frames";
    EXPECT_TRUE(opened);
}

TEST_F(HttpDownloadTest, ShortPiecesAndSmallBodiesArriveWhole)
{
    LoopbackHttpServer::Response slow {200, listBody(700)};
    // 700 bytes in pieces of 13 make 53 full pieces and one of 11, so a read that returns little
    // must not be taken for the end of the body.
    slow.pieceSize = 13;
    slow.pause = std::chrono::milliseconds(2);
    m_server.serve("/slow.ini", slow);
    // Seven bytes and one byte: bodies with fewer bytes than there are steps of five percent.
    m_server.serve("/seven.ini", {200, "[A]\r\nb="});
    m_server.serve("/one.ini", {200, "x"});
    const struct {
        const char* path;
        std::string body;
    } cases[] = {{"/slow.ini", listBody(700)}, {"/seven.ini", "[A]\r\nb="}, {"/one.ini", "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case writes over the same target, from 700 bytes down to 7 and then 1, so a tail
        // left from the longer file would show in the comparison.
        EXPECT_TRUE(HttpDownload({m_server.address(c.path), m_target.string(), nullptr}));
        EXPECT_EQ(downloadedBytes(m_target), c.body);
    }
    // Without a target, the address's last part in the current folder.
    std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back right after the download,
    // and a failed EXPECT does not leave the test before that.
    std::filesystem::current_path(m_folder);
    EXPECT_TRUE(HttpDownload({m_server.address("/one.ini"), "", nullptr}));
    std::filesystem::current_path(previous);
    EXPECT_EQ(downloadedBytes(m_folder / "one.ini"), "x");
}

TEST_F(HttpDownloadTest, AFailedTransferLeavesTheOldFile)
{
    LoopbackHttpServer::Response cut {200, listBody(500)};
    // The answer announces 600 bytes and ends after 500.
    cut.announcedExtra = 100;
    LoopbackHttpServer::Response unannounced {200, listBody(50)};
    unannounced.withLength = false;
    m_server.serve("/cut", cut);
    m_server.serve("/error", {500, "server error"});
    m_server.serve("/missing-length", unannounced);
    m_server.serve("/large", {200, listBody(2000)});
    // The stream is a temporary, closed at the end of the statement, so the old list is on disk
    // before the first transfer.
    std::ofstream(m_target) << "the old list";
    for (const char* path : {"/cut", "/error", "/missing-length", "/large", "/not-served"}) {
        SCOPED_TRACE(path);
        // The last member, 1000, limits the size: "/large" with 2000 bytes goes over it. The other
        // bodies stay below, so each of them fails for its own reason.
        EXPECT_FALSE(HttpDownload({m_server.address(path), m_target.string(), nullptr, 1000}));
        EXPECT_EQ(downloadedBytes(m_target), "the old list");
        expectOnlyTarget(true);
    }
    // These two are refused before the server is asked. The five requests counted below are those
    // of the loop, one for each path, so a failed transfer is not tried again either.
    EXPECT_FALSE(HttpDownload({"www.quillmark.example/list.ini", m_target.string(), nullptr}));
    EXPECT_FALSE(HttpDownload({m_server.address("/"), "", nullptr}));  // no file name in the address
    EXPECT_EQ(m_server.requests().size(), 5u);
}

TEST_F(HttpDownloadTest, DownloadFileTellsWhetherTheFileArrived)
{
    m_server.serve("/refillo/retailers.ini", {200, listBody(2000)});
    kv::ui::clearJournal();
    // The dialog closes by itself: no script is needed.
    EXPECT_TRUE(DownloadFile(nullptr, m_toolbox, m_server.address("/refillo/retailers.ini"), m_target.string()));
    EXPECT_EQ(downloadedBytes(m_target), listBody(2000));

    // A failure leaves the dialog open until the user closes it.
    m_server.serve("/refillo/retailers.ini", {500, ""});
    // The pause lets the transfer fail first, so that Cancel closes a dialog left open and does
    // not break off a running transfer.
    kv::ui::scriptCall([](HWND) { Sleep(200); });
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_FALSE(DownloadFile(nullptr, m_toolbox, m_server.address("/refillo/retailers.ini"), m_target.string()));
    EXPECT_EQ(downloadedBytes(m_target), listBody(2000));
}

// Cancel used to wait for the server's next piece, up to 30 s.
TEST_F(HttpDownloadTest, CancelEndsATransferFromAServerThatSendsNothing)
{
    LoopbackHttpServer::Response stalled {200, listBody(2000)};
    // The first 1000 of 2000 bytes bring the dialog to 50%; the other half would come only after
    // the pause of 20 s.
    stalled.pieceSize = 1000;
    stalled.pause = std::chrono::seconds(20);
    m_server.serve("/stalled.ini", stalled);
    std::ofstream(m_target) << "the old list";
    // Declared outside the step, which sets it while DownloadFile is still running.
    std::chrono::steady_clock::time_point cancelled;
    kv::ui::scriptCall([&](HWND dialog) {
        // The first half has arrived: the worker waits for the rest.
        auto percent = [dialog] {
            char text[8] = {};
            GetDlgItemTextA(dialog, CDownloadDialog::kPercentage, text, sizeof text);
            return std::atoi(text);
        };
        // The worker's texts reach the dialog while this thread takes the
        // messages sent to it.
        for (int i = 0; i < 500 && percent() < 50; ++i) {
            MSG sent;
            PeekMessageA(&sent, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(10);
        }
        // A failure here leaves the step but not the test; the Cancel scripted next still ends the
        // dialog.
        ASSERT_EQ(percent(), 50);
        cancelled = std::chrono::steady_clock::now();
    });
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_FALSE(DownloadFile(nullptr, m_toolbox, m_server.address("/stalled.ini"), m_target.string()));
    auto took = std::chrono::steady_clock::now() - cancelled;
    // One second is far below the server's pause of 20 s, so waiting for the next piece cannot
    // pass.
    EXPECT_LT(took, std::chrono::seconds(1)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_EQ(downloadedBytes(m_target), "the old list");
    expectOnlyTarget(true);
}

}  // namespace
