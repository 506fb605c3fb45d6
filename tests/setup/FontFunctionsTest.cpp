// Installing and removing the driver's fonts: the fonts folder, the record,
// the registry values and the font table.
#include "setup/KVSetup.h"

#include "platform/host/HostConfig.h"
#include "platform/ini/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/threads/Thread.h"
#include "platform/ui/WinUser.h"
#include "tests/setup/SetupTestSupport.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

const std::filesystem::path kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::string registryFont(const std::string& valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
    char value[256] = {};
    DWORD size = sizeof value - 1, type = 0;
    LONG status = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? value : "(none)";
}

std::set<std::string> applicationFontFiles()
{
    std::set<std::string> files;
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.insert(std::filesystem::path(reinterpret_cast<const char*>(file)).filename().string());
    }
    return files;
}

std::string recordValue(const std::filesystem::path& record, const char* section, const char* key)
{
    char value[64] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, record.c_str());
    return value;
}

int g_fontChanges = 0;

LRESULT fontChangeListener(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_FONTCHANGE) ++g_fontChanges;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The WM_FONTCHANGE messages a top-level window of this process gets within
// a short while.
int fontChangesHeard(const std::chrono::milliseconds wait = std::chrono::milliseconds(500))
{
    MSG msg;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    int heard = g_fontChanges;
    g_fontChanges = 0;
    return heard;
}

class FontFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source = m_root.path() / "disk";
        m_record = m_root.path() / "record";
        m_fonts = kv::platform::HostConfig::windowsDirectory() / "fonts";
        std::filesystem::create_directories(m_source);
        std::filesystem::create_directories(m_record);
        std::filesystem::create_directories(m_fonts);
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
            std::filesystem::copy_file(kDejaVuFolder / file, m_source / file);
        std::ofstream(m_source / "font.ini") << "[font]\ncount=3\nfont0=DejaVuSans.ttf\nfont1=DejaVuSerif.ttf\n"
                                                "font2=DejaVuSansMono.ttf\n"
                                                "[DejaVuSans.ttf]\nname=Quill Sans\n"
                                                "[DejaVuSerif.ttf]\nname=Quill Serif\n"
                                                "[DejaVuSansMono.ttf]\nname=Quill Mono\n";
    }

    TempStateRoot m_root;
    std::filesystem::path m_source, m_record, m_fonts;
};

TEST_F(FontFunctionsTest, InstallsTheMissingFontsAndUninstallRemovesExactlyThose)
{
    std::filesystem::copy_file(kDejaVuFolder / "DejaVuSerif.ttf", m_fonts / "DejaVuSerif.ttf");
    ASSERT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 1);

    std::filesystem::path record = m_record / "finst.ini";
    EXPECT_EQ(recordValue(record, "font", "count"), "2");
    EXPECT_EQ(recordValue(record, "font", "font0"), "DejaVuSans.ttf");
    EXPECT_EQ(recordValue(record, "font", "font1"), "DejaVuSansMono.ttf");
    EXPECT_EQ(recordValue(record, "font", "font2"), "");
    EXPECT_EQ(recordValue(record, "DejaVuSansMono.ttf", "name"), "Quill Mono");
    EXPECT_EQ(registryFont("Quill Sans (TrueType)"), "DejaVuSans.ttf");
    EXPECT_EQ(registryFont("Quill Mono (TrueType)"), "DejaVuSansMono.ttf");
    EXPECT_EQ(registryFont("Quill Serif (TrueType)"), "(none)");
    std::set<std::string> table = applicationFontFiles();
    EXPECT_EQ(table.count("DejaVuSans.ttf"), 1u);
    EXPECT_EQ(table.count("DejaVuSansMono.ttf"), 1u);

    ASSERT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_FALSE(std::filesystem::exists(m_fonts / "DejaVuSans.ttf"));
    EXPECT_FALSE(std::filesystem::exists(m_fonts / "DejaVuSansMono.ttf"));
    EXPECT_TRUE(std::filesystem::exists(m_fonts / "DejaVuSerif.ttf"));  // was there before
    EXPECT_EQ(registryFont("Quill Sans (TrueType)"), "(none)");
    EXPECT_EQ(registryFont("Quill Mono (TrueType)"), "(none)");
    EXPECT_EQ(applicationFontFiles(), std::set<std::string> {"DejaVuSerif.ttf"});
    EXPECT_EQ(UninstallFonts(m_record.c_str()), 0);  // no record any more
}

// Fonts all present install nothing: no record is made, and the record of an
// earlier installation stays as it was.
TEST_F(FontFunctionsTest, FontsAllPresentInstallNothingAndKeepAnEarlierRecord)
{
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
        std::filesystem::copy_file(kDejaVuFolder / file, m_fonts / file);
    EXPECT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_record / "finst.ini"));
    EXPECT_EQ(registryFont("Quill Sans (TrueType)"), "(no key)");

    std::ofstream(m_record / "finst.ini") << "[font]\ncount=1\nfont0=old.ttf\n[old.ttf]\nname=Old\n";
    EXPECT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 0);
    EXPECT_EQ(recordValue(m_record / "finst.ini", "font", "count"), "1");
    EXPECT_EQ(recordValue(m_record / "finst.ini", "font", "font0"), "old.ttf");
}

// A second installation used to start a new record, so that uninstall left
// every font of the first.
TEST_F(FontFunctionsTest, ASecondInstallationAddsToTheRecordOfTheFirst)
{
    std::ofstream(m_source / "font.ini")
        << "[font]\ncount=1\nfont0=DejaVuSans.ttf\n[DejaVuSans.ttf]\nname=Quill Sans\n";
    ASSERT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 1);
    std::ofstream(m_source / "font.ini") << "[font]\ncount=3\nfont0=DejaVuSans.ttf\nfont1=DejaVuSerif.ttf\n"
                                            "font2=DejaVuSansMono.ttf\n"
                                            "[DejaVuSans.ttf]\nname=Quill Sans\n"
                                            "[DejaVuSerif.ttf]\nname=Quill Serif\n"
                                            "[DejaVuSansMono.ttf]\nname=Quill Mono\n";
    ASSERT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 1);

    std::filesystem::path record = m_record / "finst.ini";
    EXPECT_EQ(recordValue(record, "font", "count"), "3");
    EXPECT_EQ(recordValue(record, "font", "font0"), "DejaVuSans.ttf");
    EXPECT_EQ(recordValue(record, "font", "font1"), "DejaVuSerif.ttf");
    EXPECT_EQ(recordValue(record, "font", "font2"), "DejaVuSansMono.ttf");
    EXPECT_EQ(recordValue(record, "DejaVuSans.ttf", "name"), "Quill Sans");

    ASSERT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_empty(m_fonts));
    for (const char* name : {"Quill Sans (TrueType)", "Quill Serif (TrueType)", "Quill Mono (TrueType)"})
        EXPECT_EQ(registryFont(name), "(none)") << name;
}

// On a fresh state root the fonts folder does not exist yet; it used to
// make every copy fail.
TEST_F(FontFunctionsTest, AFreshSystemGetsItsFontsFolder)
{
    std::filesystem::remove_all(m_fonts);
    ASSERT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(m_fonts / "DejaVuSans.ttf"));
    EXPECT_EQ(recordValue(m_record / "finst.ini", "font", "count"), "3");
}

// Whether the process waits in the open of a pipe that has no writer.
bool waitsForPipe(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where == "wait_for_partner";
}

// The record used to get its count only at the end, so that an installer
// killed between two fonts left fonts listed that no uninstall removed.
TEST_F(FontFunctionsTest, AKillBetweenTwoFontsLeavesARecordThatUninstallRemoves)
{
    // The second font is a pipe nobody writes: its copy waits for the kill.
    std::filesystem::remove(m_source / "DejaVuSerif.ttf");
    ASSERT_EQ(::mkfifo((m_source / "DejaVuSerif.ttf").c_str(), 0600), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        InstallFonts(m_source.c_str(), m_record.c_str());
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    // Where the kernel does not tell what a process waits for, the first
    // font's registry value and a while after it do.
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> registered;
    while (!waitsForPipe(pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (!registered && registryFont("Quill Sans (TrueType)") == "DejaVuSans.ttf")
            registered = std::chrono::steady_clock::now();
        if (registered && std::chrono::steady_clock::now() - *registered > std::chrono::seconds(2)) break;
        Sleep(10);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(m_fonts / "DejaVuSans.ttf"));

    ASSERT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(m_fonts / "DejaVuSans.ttf"));
    EXPECT_EQ(registryFont("Quill Sans (TrueType)"), "(none)");
    EXPECT_FALSE(std::filesystem::exists(m_record / "finst.ini"));
}

// An empty entry stops the list; the fonts installed before it are recorded
// with their count, so that they can be removed.
TEST_F(FontFunctionsTest, AnEarlyStopStillRecordsWhatWasInstalled)
{
    std::ofstream(m_source / "font.ini") << "[font]\ncount=3\nfont0=DejaVuSans.ttf\nfont1=\nfont2=DejaVuSerif.ttf\n"
                                            "[DejaVuSans.ttf]\nname=Quill Sans\n";
    EXPECT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 0);
    EXPECT_EQ(recordValue(m_record / "finst.ini", "font", "count"), "1");
    EXPECT_FALSE(std::filesystem::exists(m_fonts / "DejaVuSerif.ttf"));
    EXPECT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(m_fonts / "DejaVuSans.ttf"));
}

// Names that would reach outside the fonts folder are never copied, and a
// tampered record never deletes outside it.
// The windows of every process hear of installed and removed fonts; a call
// that changes nothing says nothing.
TEST_F(FontFunctionsTest, ChangesOfTheFontTableAreAnnouncedToTheWindows)
{
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = fontChangeListener;
        wc.lpszClassName = "KvFontChangeListener";
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND window =
        CreateWindowExA(0, "KvFontChangeListener", "", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    fontChangesHeard(std::chrono::milliseconds(0));
    ASSERT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 1);
    EXPECT_EQ(fontChangesHeard(), 1);
    EXPECT_EQ(InstallFonts(m_source.c_str(), m_root.path().c_str()), 0);  // every font present now
    EXPECT_EQ(fontChangesHeard(), 0);
    ASSERT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_EQ(fontChangesHeard(), 1);
    EXPECT_EQ(UninstallFonts(m_record.c_str()), 0);
    EXPECT_EQ(fontChangesHeard(), 0);
    DestroyWindow(window);
}

TEST_F(FontFunctionsTest, NamesWithPathsAreRefused)
{
    std::ofstream(m_root.path() / "victim.ttf") << "keep";
    std::ofstream(m_source / "font.ini") << "[font]\ncount=2\nfont0=..\\victim.ttf\nfont1=sub/DejaVuSans.ttf\n"
                                            "[..\\victim.ttf]\nname=Victim\n[sub/DejaVuSans.ttf]\nname=Sub\n";
    EXPECT_EQ(InstallFonts(m_source.c_str(), m_record.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_fonts));

    std::ofstream(m_record / "finst.ini") << "[font]\ncount=2\nfont0=../../victim.ttf\nfont1=..\\victim.ttf\n";
    std::filesystem::copy_file(
        m_root.path() / "victim.ttf", kv::platform::HostConfig::windowsDirectory() / "victim.ttf");
    EXPECT_EQ(UninstallFonts(m_record.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(m_root.path() / "victim.ttf"));
    EXPECT_TRUE(std::filesystem::exists(kv::platform::HostConfig::windowsDirectory() / "victim.ttf"));
}

}  // namespace
}  // namespace kv::test
