/*
 * Runs the printer services from the outside: a script answers their modal dialogs, and the
 * results are read from the spooler, the journal of shown windows and values copied out of the
 * dialogs. A service returns after its dialogs have ended, so a test first queues its presses and
 * calls, in the order the dialogs will use them, and then calls the service. Script, journal and
 * spooler are shared state that the fixture prepares for each test. Further tests cover the
 * fitting of pictures, the texts that name the system, and the form page handed to the browser.
 */
#include "toolbox/services/ServiceProcedures.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellControl.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/RawJobs.h"
#include "toolbox/services/ServiceDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::svc::AlignSelection;
using kv::svc::FitPicture;

// The capability data must know this driver name; for a driver it does not know the services show
// no dialog, as the tests with the printer "Other" check.
const std::u16string kDelivered = u"KV Quillmark Q30/Q80";

std::string itemText(HWND window, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

std::string windowText(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Expected texts come from the resource module, so the tests hold no copy of the wording. A module
// that does not load gives an empty text.
std::string toolboxString(UINT id)
{
    HMODULE resources = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char text[1024] = {};
    if (resources) {
        LoadStringA(resources, id, text, sizeof text);
        FreeLibrary(resources);
    }
    return text;
}

std::vector<uint8_t> storedJob(uint16_t id)
{
    // The jobs are resources of the module that holds the service code, found here by the address
    // of one of its functions; a null module would mean the running program instead.
    HMODULE services = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&kv::svc::SendRawJob));
    HRSRC found = FindResourceA(services, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kv::svc::kResType_RawJob));
    if (!found) return {};
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(services, found)));
    return {bytes, bytes + SizeofResource(services, found)};
}

// A spooler with the printer "Quill" of the delivered Quillmark driver and
// the printer "Other" of a driver the capability data does not know.
class ServiceProceduresTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        ASSERT_TRUE(installDriver(kDelivered));
        ASSERT_TRUE(addPrinter(u"Quill", u"LPT1:", 0, u"", kDelivered));
        ASSERT_TRUE(addPrinter(u"Other"));
        // Nothing scripted or shown by an earlier test may count in this one.
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }
    // Actions a test left unused must not answer the dialogs of the next one.
    void TearDown() override { kv::ui::disarmScript(); }

    // Gives the job contents in queue order, so that a whole cleaning can be compared with one
    // list of stored jobs.
    static std::vector<std::vector<uint8_t>> spooled(const std::u16string& printer = u"Quill")
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& job : SpoolerControl::jobs(printer))
            out.push_back(job.bytes);
        return out;
    }
};

TEST_F(ServiceProceduresTest, CleaningRunsItsThreeLevelsAndSpoolsTheirJobsInOrder)
{
    // The start value differs from the expected 0, so a scripted call that did not run fails the
    // check.
    int gaugeMeanwhile = -1;
    const int buttons[] = {1400, 1401, 1402};
    const char* templates[] = {"164", "165", "166"};
    for (int level = 0; level < 3; ++level) {
        // level is captured by value because the call runs later, inside the dialog, when the loop
        // variable is gone.
        kv::ui::scriptCall([&, level](HWND dialog) {
            EXPECT_NE(GetDlgItem(dialog, buttons[level]), nullptr) << templates[level];
            // While a cleaning dialog is open, another service is refused with 0. It spools
            // nothing either: the comparison below finds just the three cleaning jobs.
            if (level == 0) gaugeMeanwhile = PrintInkGauge("Quill", nullptr, 0, nullptr);
        });
        kv::ui::scriptPress(buttons[level]);
    }
    kv::ui::scriptCall([](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, 869), nullptr);  // the last page, 167
        EXPECT_EQ(GetDlgItem(dialog, 1402), nullptr);
    });
    // Leaving the last page with IDCANCEL still counts as success, since the three jobs have been
    // sent by then.
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_EQ(CleanPenService("Quill", "LPT1:", 0, nullptr), 1);
    EXPECT_EQ(gaugeMeanwhile, 0);
    EXPECT_EQ(spooled(), (std::vector<std::vector<uint8_t>> {storedJob(129), storedJob(130), storedJob(131)}));
    // The procedure has ended: the ink gauge runs again.
    EXPECT_EQ(PrintInkGauge("Quill", nullptr, 0, nullptr), 1);
    EXPECT_EQ(spooled().back(), storedJob(133));
}

// Cleaning used to go on and say "done" when the printer was deleted
// meanwhile and no job reached the spooler.
TEST_F(ServiceProceduresTest, AJobThatCannotBeSpooledEndsTheCleaningAndTellsTheUser)
{
    // The printer disappears while the first dialog is open, before any job is sent, so it is the
    // sending that fails.
    kv::ui::scriptCall([](HWND) {
        HANDLE printer = open(u"Quill", PRINTER_ALL_ACCESS);
        ASSERT_TRUE(DeletePrinter(printer));
        ClosePrinter(printer);
    });
    kv::ui::scriptPress(1400);
    kv::ui::answerMessageBox(IDOK);
    EXPECT_EQ(CleanPenService("Quill", "LPT1:", 0, nullptr), 0);
    std::vector<std::string> shown;
    // Two entries prove the early end: the first cleaning dialog and the message box. A third
    // would mean that the next level was still shown.
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "dialog" || entry.kind == "messagebox") shown.push_back(entry.kind + ": " + entry.text);
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[1].find("messagebox: "), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("could not be sent"), std::string::npos) << shown[1];
    EXPECT_TRUE(SpoolerControl::jobs(u"Quill").empty());
}

TEST_F(ServiceProceduresTest, CleaningEndsAtTheLevelTheUserLeaves)
{
    for (int levels = 0; levels < 3; ++levels) {
        SCOPED_TRACE(levels);
        // The queue is not emptied between passes, so new jobs are counted from here. With levels
        // = 2 the script presses 1400 and 1401 and then leaves, which adds two jobs; the service
        // answers 1 however early it is left.
        size_t before = spooled().size();
        kv::ui::resetScript(2000);
        const int buttons[] = {1400, 1401, 1402};
        for (int level = 0; level < levels; ++level)
            kv::ui::scriptPress(buttons[level]);
        kv::ui::scriptPress(IDCANCEL);
        EXPECT_EQ(CleanPenService("Quill", "LPT1:", 0, nullptr), 1);
        EXPECT_EQ(spooled().size() - before, static_cast<size_t>(levels));
    }
}

TEST_F(ServiceProceduresTest, AlignmentStopsAtTheMissingFirstJobAndSelfTestSendsNothing)
{
    bool alignShown = false, selfTestShown = false;
    std::string title, text, button;
    kv::ui::scriptCall([&](HWND dialog) { alignShown = GetDlgItem(dialog, 1409) != nullptr; });
    // With no first alignment job stored, the service ends after this press and still answers 1.
    // The last check of the test shows that nothing was spooled.
    kv::ui::scriptPress(1409);
    EXPECT_EQ(AlignPenService("Quill", "LPT1:", 0, nullptr), 1);
    EXPECT_TRUE(alignShown);

    kv::ui::resetScript(2000);
    // The texts are copied while the dialog is open, because its window is gone once the service
    // returns.
    kv::ui::scriptCall([&](HWND dialog) {
        selfTestShown = GetDlgItem(dialog, 841) != nullptr;
        title = windowText(dialog);
        text = itemText(dialog, 841);
        button = itemText(dialog, IDOK);
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(PrintSelfTest("Quill", nullptr, 0, nullptr), 0);
    EXPECT_TRUE(selfTestShown);
    EXPECT_EQ(title, toolboxString(1542));
    EXPECT_EQ(text, toolboxString(1537));
    EXPECT_EQ(button, toolboxString(1541));
    EXPECT_TRUE(spooled().empty());
}

TEST_F(ServiceProceduresTest, ADriverTheDataDoesNotKnowRunsNoSequence)
{
    // The script would answer any dialog; none may be shown.
    EXPECT_EQ(AlignPenService("Other", "LPT1:", 0, nullptr), 0);
    EXPECT_EQ(CleanPenService("Other", "LPT1:", 0, nullptr), 0);
    EXPECT_EQ(PrintSelfTest("Other", nullptr, 0, nullptr), 0);
    for (const auto& entry : kv::ui::journalEntries())
        EXPECT_NE(entry.kind, "dialog") << entry.text;
    EXPECT_TRUE(spooled(u"Other").empty());
}

TEST_F(ServiceProceduresTest, APrinterThatCannotBeOpenedUsesTheFirstRealNameButAlignmentAnswersZero)
{
    bool shown = false;
    // The dialog does appear here, unlike for a driver without data, although both cases answer 0:
    // the return value alone does not tell them apart.
    kv::ui::scriptCall([&](HWND dialog) { shown = GetDlgItem(dialog, 1409) != nullptr; });
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_EQ(AlignPenService("Nowhere", "LPT1:", 0, nullptr), 0);
    EXPECT_TRUE(shown);
}

TEST_F(ServiceProceduresTest, AlignmentSelectionWaitsForEveryGroupAndStoresTruncatedMeans)
{
    AlignSelection selection {};
    bool openAfterEarlyContinue = false, openAfterEarlyClose = false;
    // This press of the continue button comes before any choice, so the dialog has to stay open.
    kv::ui::scriptPress(3507);
    kv::ui::scriptCall([&](HWND dialog) {
        openAfterEarlyContinue = IsWindowVisible(dialog);
        // SendMessage returns after the dialog has handled the message, so the next line already
        // sees whether the close box had an effect.
        SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        openAfterEarlyClose = IsWindowVisible(dialog);
    });
    // A = 2, B = -8, C = -1, D = 4, E = 8.
    for (int button : {1414, 1415, 1421, 1428, 1436})
        kv::ui::scriptPress(button);
    kv::ui::scriptPress(3507);
    // The selection is passed by address and filled while the dialog runs, so it has to outlive
    // the call.
    int16_t result = kv::svc::RunServiceDialog(
        nullptr, 181, kv::svc::ServiceDialogProc(kv::svc::eDialog_AlignSelect), reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(result, 3507);
    EXPECT_TRUE(openAfterEarlyContinue);
    EXPECT_TRUE(openAfterEarlyClose);
    EXPECT_EQ(selection.groupA, 2);
    EXPECT_EQ(selection.groupB, -8);
    EXPECT_EQ(selection.groupC, -1);
    EXPECT_EQ(selection.groupD, 4);
    EXPECT_EQ(selection.groupE, 8);
    EXPECT_EQ(selection.meanAC, 0);  // (2 - 1) / 2 truncates toward zero
    // (-8 + 4) / 2 = -2.
    EXPECT_EQ(selection.meanBD, -2);
    EXPECT_NE(selection.dialog, nullptr);
}

TEST_F(ServiceProceduresTest, TheCloseBoxEndsTheSelectionOnceEveryGroupIsChosen)
{
    AlignSelection selection {};
    // One button from each of the five groups; with a group left open the close box has no effect,
    // as the test before this one checks.
    for (int button : {1412, 1417, 1422, 1427, 1434})
        kv::ui::scriptPress(button);
    kv::ui::scriptCall([](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); });
    // The result is IDCANCEL and not 3507, so a caller can tell closing from continuing even when
    // the choices are complete.
    EXPECT_EQ(kv::svc::RunServiceDialog(nullptr, 181, kv::svc::ServiceDialogProc(kv::svc::eDialog_AlignSelect),
                  reinterpret_cast<LPARAM>(&selection)),
        IDCANCEL);
}

TEST_F(ServiceProceduresTest, AMissingTemplateShowsNothingAndAnswersMinusOne)
{
    // The answer -1 sets a dialog that could not be shown apart from one the user ended, where the
    // result is the id of a button.
    for (uint16_t id : {183, 184, 190, 1659, 1660, 1663})
        EXPECT_EQ(kv::svc::RunServiceDialog(nullptr, id, kv::svc::ServiceDialogProc(kv::svc::eDialog_Clean1), 0), -1)
            << id;
    EXPECT_TRUE(kv::ui::journalEntries().empty());
    // Calibration needs the absent template 184: it ends there.
    EXPECT_EQ(CalibrateColor("Quill", "LPT1:", 0, nullptr), 1);
    EXPECT_TRUE(spooled().empty());
}

TEST_F(ServiceProceduresTest, HardwareInformationAndTheCommunicationTestShowTheirTextsAndPictures)
{
    // Length 0 makes the hardware dialog fall back to text 1669 and picture 2767. Otherwise it
    // limits the text: 10 characters of "Model: Q30 and more" leave "Model: Q30". For the
    // communication test the same column is the flag that picks the picture, 2752 for 1 and 2767
    // for 0.
    const struct {
        bool hardware;
        const char* message;
        int length;  // hardware information; the passed flag otherwise
        std::string text;
        UINT title;
        int picture;
    } cases[] = {
        {true, "", 0, toolboxString(1669), 804, 2767},
        {true, "Model: Q30\r\n", 12, "Model: Q30\r\n", 804, 2752},
        {true, "Model: Q30 and more", 10, "Model: Q30", 804, 2752},
        {false, "passed", 1, "passed", 1698, 2752},
        {false, "failed", 0, "failed", 1698, 2767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kv::ui::resetScript(2000);
        std::string text, title;
        kv::ui::scriptCall([&](HWND dialog) {
            text = itemText(dialog, 842);
            title = windowText(dialog);
        });
        kv::ui::scriptPress(IDOK);
        int answer = c.hardware ? DisplayHardwareInfo("Quill", c.message, c.length, nullptr)
                                : DisplayCommTestResult("Quill", c.message, c.length, nullptr);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(title, toolboxString(c.title));
        // The chosen picture can still be asked for after the dialog has closed.
        EXPECT_EQ(kv::svc::ServiceDialogPicture(kv::svc::eDialog_Text), c.picture);
    }
}

// The printer picture's background used to be magenta, which the dialogs do
// not make their face: the printer stood in a magenta box.
TEST_F(ServiceProceduresTest, ThePicturesOfTheDialogsStandOnTheDialogsFace)
{
    for (int length : {12, 0}) {  // the printer picture; the failed picture
        SCOPED_TRACE(length);
        kv::ui::resetScript(2000);
        std::vector<uint32_t> pixels;
        kv::ui::scriptCall([&](HWND dialog) {
            HBITMAP picture = kv::ui::renderWindow(dialog);
            pixels = kv::dc::imageOf(picture).pixels;
            DeleteObject(picture);
        });
        kv::ui::scriptPress(IDOK);
        EXPECT_EQ(DisplayHardwareInfo("Quill", "Model: Q30\r\n", length, nullptr), 1);
        // Without this check an empty picture would pass, since a count over no pixels is 0.
        ASSERT_FALSE(pixels.empty());
        for (uint32_t key : {0xFF00FFu, 0x800000u})
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), key), 0) << std::hex << key;
    }
}

TEST_F(ServiceProceduresTest, PrinterServicesIsCentredOnTheScreenAndItsButtonsRunTheServices)
{
    RECT at {};
    bool calibrateShown = false;
    bool alignShown = false;
    kv::ui::scriptCall([&](HWND dialog) {
        GetWindowRect(dialog, &at);
        calibrateShown = IsWindowVisible(GetDlgItem(dialog, 4013)) && IsWindowVisible(GetDlgItem(dialog, 4020));
    });
    // The script crosses two nested dialogs: 4009 opens the alignment, IDCANCEL leaves it, and
    // IDOK then closes the services window, which stayed open underneath.
    kv::ui::scriptPress(4009);
    kv::ui::scriptCall([&](HWND dialog) { alignShown = GetDlgItem(dialog, 1409) != nullptr; });
    kv::ui::scriptPress(IDCANCEL);
    kv::ui::scriptPress(IDOK);
    PrinterService(nullptr, 0, "Quill", 0);
    EXPECT_TRUE(alignShown);
    EXPECT_TRUE(calibrateShown);  // the delivered flags offer calibration (0x10)
    EXPECT_GE(at.left, 0);
    EXPECT_GE(at.top, 0);
    // 512 and 384 are the middle of a screen of 1024 by 768; the tolerance of 1 allows for halving
    // an odd size.
    EXPECT_NEAR((at.left + at.right) / 2, 512, 1);
    EXPECT_NEAR((at.top + at.bottom) / 2, 384, 1);

    kv::ui::clearJournal();
    // An empty printer name shows no window at all.
    PrinterService(nullptr, 0, "", 0);
    EXPECT_TRUE(kv::ui::journalEntries().empty());
}

TEST_F(ServiceProceduresTest, PrinterServicesOverASmallOwnerStaysOnTheScreen)
{
    // Centred on an owner of 40 by 30 in the corner, a larger dialog would begin at negative
    // coordinates; it has to begin at 0, 0 instead.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    RECT at {-1, -1, -1, -1};
    kv::ui::scriptCall([&](HWND dialog) { GetWindowRect(dialog, &at); });
    kv::ui::scriptPress(IDOK);
    PrinterService(owner, 0, "Quill", 0);
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 0);
    DestroyWindow(owner);
}

TEST(PictureFitTest, CentresUnscaledWithRoomElseScalesByAWholePercentage)
{
    // With margins of at least 3 the bitmap keeps its size: 50 - 20 leaves 30, so x is 15.
    // Otherwise it is scaled into the item less 4 in each direction: for 22 by 40, 18 * 100 / 20 =
    // 90 and 36 * 100 / 10 = 360, the smaller percentage makes 18 by 9, and centring gives x = 2
    // and y = 15. A 4 by 4 item leaves 0 percent.
    const struct {
        int W, H, w, h;
        kv::svc::PictureFit fit;
    } cases[] = {
        {50, 40, 20, 10, {15, 15, 20, 10}}, {23, 13, 20, 10, {1, 1, 20, 10}},  // margins of exactly 3
        {22, 40, 20, 10, {2, 15, 18, 9}},                                      // percent min(90, 360) = 90
        {100, 100, 200, 50, {2, 38, 96, 24}},                                  // percent 48
        {4, 4, 10, 10, {0, 0, 0, 0}},                                          // no room for a positive scale
        {50, 50, 0, 10, {0, 0, 0, 0}},                                         // no bitmap width
        {50, 50, 10, 0, {0, 0, 0, 0}},                                         // no bitmap height
        {0, 0, 10, 10, {0, 0, 0, 0}},                                          // an empty item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.W) + "x" + std::to_string(c.H) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        kv::svc::PictureFit fit = FitPicture(c.W, c.H, c.w, c.h);
        // When nothing is to be drawn, the position and size are not compared.
        if (!c.fit.Draws()) {
            EXPECT_FALSE(fit.Draws());
            continue;
        }
        EXPECT_EQ(fit.x, c.fit.x);
        EXPECT_EQ(fit.y, c.fit.y);
        EXPECT_EQ(fit.width, c.fit.width);
        EXPECT_EQ(fit.height, c.fit.height);
    }
}

TEST(ServiceEntriesTest, TrivialEntriesAndTheOsTexts)
{
    EXPECT_EQ(DoCableTest(0, 0, 0, 0, 0), 1);
    LaunchToolbox(0, 0, 0, 0);
    const struct {
        uint32_t platform, major, minor;
        const char* text;
    } cases[] = {
        {0, 3, 10, "os=Windows 3.1"},
        {1, 4, 0, "os=Windows 95"},
        {1, 4, 10, "os=Windows 98"},
        {1, 5, 0, "os=Windows 98"},
        {2, 5, 0, "os=Windows NT 5.0"},
        {2, 4, 0, "os=Windows NT 4.0"},
        {3, 5, 0, ""},
    };
    // For platform 1, version 4.0 gives Windows 95, while 4.10 and 5.0 both give Windows 98.
    // Platform 2 puts the version numbers into the text, and the unknown platform 3 gives an empty
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(kv::svc::OsFormText(c.platform, c.major, c.minor), c.text);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The page ShowDriverInfo opened, read through the browser's request.
class DriverInfoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::shell::resetShell();
        // The standard command "true" does nothing and succeeds, so the request counts as launched
        // without a browser opening.
        kv::shell::setBrowserLauncher("true");
    }
    void TearDown() override { kv::shell::setBrowserLauncher("xdg-open"); }

    static std::string openedPage()
    {
        // The address of the newest request is opened as a local file. No request, or one that was
        // not launched, gives an empty page.
        auto requests = kv::shell::browserRequests();
        if (requests.empty() || !requests.back().launched) return {};
        std::ifstream in(requests.back().address, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // As a member it exists before SetUp and until after TearDown, so the temporary state root
    // covers the whole test.
    TempStateRoot m_root;
};

TEST_F(DriverInfoPageTest, ANullPairListWritesAFormWithoutFields)
{
    // A null list leaves out the os field too, which the page written from pairs does carry.
    ShowDriverInfo(0, 0, nullptr, 0);
    std::string page = openedPage();
    EXPECT_NE(page.find("<FORM name=\"updatedriver\" action=\"http"), std::string::npos);
    EXPECT_EQ(page.find("<INPUT"), std::string::npos);
    EXPECT_NE(page.find("</FORM>\r\n</BODY>\r\n</HTML>\r\n"), std::string::npos);
}

TEST_F(DriverInfoPageTest, FourPairsAndTheSystemAreWrittenLongerOnesCut)
{
    // Six pairs go in and four come out: e and f are dropped, and the os field follows d. The
    // value of b is cut from 400 characters to 257.
    std::string pairs = "a=1;b=" + std::string(400, 'v') + ";c=3;d=4;e=5;f=6";
    ShowDriverInfo(0, 0, pairs.c_str(), 0);
    std::string page = openedPage();
    std::string fields;
    // Cuts each field from its tag to the end of its line, so the comparison also fixes the number
    // and order of the fields.
    for (size_t at = page.find("<INPUT"); at != std::string::npos; at = page.find("<INPUT", at + 1))
        fields += page.substr(at, page.find("\r\n", at) - at) + "\n";
    EXPECT_EQ(fields,
        "<INPUT name=\"a\"  type=\"hidden\" value=\"1\">\n"
        "<INPUT name=\"b\"  type=\"hidden\" value=\"" +
            std::string(257, 'v') +
            "\">\n"
            "<INPUT name=\"c\"  type=\"hidden\" value=\"3\">\n"
            "<INPUT name=\"d\"  type=\"hidden\" value=\"4\">\n"
            "<INPUT name=\"os\"  type=\"hidden\" value=\"Windows NT 5.0\">\n");
}

}  // namespace
}  // namespace kv::test
