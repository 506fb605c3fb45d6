/*
 * Runs the toolbox's WinMain on a thread of the test process and lets tests watch it from outside.
 * Printers, capabilities and stored settings are put in place first; Start() then launches the
 * program, and WaitFor() polls its windows, tray icon or status line until a condition holds.
 * Close() posts the exit command and Join() collects the result. Shell, journal, status tick,
 * capabilities and bus are shared by the whole process, so the constructor and destructor reset
 * them between tests.
 */
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/host/CommandLine.h"
#include "platform/host/HostConfig.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellControl.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/StatusThread.h"
#include "toolbox/app/ToolboxCommandLine.h"
#include "toolbox/app/WinMain.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace kv::test {
namespace {

constexpr const char* kDrivers = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\";
constexpr auto kPoll = std::chrono::milliseconds(10);

HMODULE toolboxResources()
{
    // Loaded on first use and kept for the life of the process, as data only, so none of the
    // library's code runs.
    static HMODULE module = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return module;
}

std::optional<kv::shell::TrayIcon> trayIcon()
{
    // The icon is recognised by its owner window, and a copy is handed out.
    HWND main = ToolboxHarness::MainWindow();
    for (const auto& icon : kv::shell::trayIcons())
        if (icon.window == main) return icon;
    return std::nullopt;
}

std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

ToolboxHarness::ToolboxHarness()
{
    kv::shell::resetShell();
    kv::ui::clearJournal();
    SetStatusTick(kStatusTickMs);
}

ToolboxHarness::~ToolboxHarness()
{
    if (!m_done) Close();
    // Close() gives up after the deadline, but the thread must be joined in any case: destroying a
    // joinable std::thread ends the process. The bus is deleted only after that, when the toolbox
    // can't be using it any more.
    if (m_thread.joinable()) m_thread.join();
    kv::ui::disarmScript();
    SetStatusTick(kStatusTickMs);
    UseDeliveredCapabilities();
    Bus::DeleteInstance();
}

void ToolboxHarness::AddPrinter(const std::string& name, const std::string& port, const std::string& driver)
{
    // A printer needs two entries, its driver's key in the registry and its record in the spooler.
    // If the key fails, the ASSERT returns before the printer is added.
    HKEY key = nullptr;
    std::string path = kDrivers + std::string("Version-3\\") + driver;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord printer;
    printer.name = kv::platform::utf8ToUtf16(name);
    printer.driverName = kv::platform::utf8ToUtf16(driver);
    printer.portName = kv::platform::utf8ToUtf16(port);
    kv::platform::SpoolerControl::putPrinter(printer);
}

void ToolboxHarness::UseTestCapabilities() { ASSERT_TRUE(::UseTestCapabilities(TEST_CAPABILITIES)); }

void ToolboxHarness::UseTestCapabilities(uint32_t featureFlags, uint16_t webPort)
{
    std::string script = fileBytes(TEST_CAPABILITIES_SOURCE);
    // The replaced texts must match the source's spelling exactly. Flags of 0x1F, for example,
    // turn "0x3FL," into "0x1FL,".
    const std::pair<std::string, std::string> changes[] = {
        {"0x3FL,", "0x" + hexText(featureFlags) + "L,"},
        {"127.0.0.1:8264", "127.0.0.1:" + std::to_string(webPort)},
    };
    for (const auto& [from, to] : changes) {
        ASSERT_NE(script.find(from), std::string::npos) << from;
        // The search goes on behind the inserted text. Flags of 0x3F put the same text back, and
        // searching again from its start would never end.
        for (size_t at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
            script.replace(at, from.size(), to);
    }
    std::filesystem::path folder = kv::platform::HostConfig::tempDirectory() / "capabilities";
    std::filesystem::create_directories(folder);
    {
        // The inner block closes the stream, so the whole script is on disk before the resource
        // compiler reads it.
        std::ofstream out(folder / "Capabilities.rcx", std::ios::binary);
        out << script;
    }
    int status = 0;
    std::string said = runProgram(std::string(KVRC_PATH) + " " + (folder / "Capabilities.rcx").string() + " " +
            (folder / "Capabilities.kvres").string(),
        &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(::UseTestCapabilities(folder / "Capabilities.kvres"));
}

void ToolboxHarness::UseDeliveredCapabilities()
{
    // The module is found through the address of one of its own functions, so no file name has to
    // be known here.
    HMODULE services = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&GetDataFromSPC));
    ASSERT_TRUE(kv::platform::setResourceOverlay(kv::platform::moduleFilePath(services), {}));
}

void ToolboxHarness::StoreWord(const char* name, uint16_t value)
{
    LONG error = 0;
    PerToolbox store(&error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(store.StoreWord(name, value));
}

void ToolboxHarness::StoreDWord(const char* name, uint32_t value)
{
    LONG error = 0;
    PerToolbox store(&error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(store.StoreDWord(name, value));
}

void ToolboxHarness::StoreString(const char* name, const std::string& value)
{
    LONG error = 0;
    PerToolbox store(&error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(store.StoreStr(name, value.c_str()));
}

std::string ToolboxHarness::StoredString(const char* name)
{
    LONG error = 0;
    PerToolbox store(&error);
    // The error isn't checked; whatever isn't found reads as an empty string.
    char value[256] = {};
    store.RetrieveStr(name, value, sizeof value);
    return value;
}

uint16_t ToolboxHarness::StoredWord(const char* name)
{
    LONG error = 0;
    PerToolbox store(&error);
    WORD value = 0;
    store.RetrieveOrStoreWord(name, &value);
    return value;
}

void ToolboxHarness::Start(const std::vector<std::string>& arguments)
{
    std::string line = WindowsCommandLine(arguments);
    kv::platform::setCommandLine("kvtbox " + line);
    // Cleared before the thread exists, or a program that ends at once could have its m_done
    // overwritten. An earlier run must have been joined, since assigning to a joinable thread ends
    // the process.
    m_done = false;
    // The thread keeps its own copy of the line, and mutable makes it writable, as WinMain takes a
    // plain char pointer. The result is stored before m_done, so whoever sees m_done set can read
    // it.
    m_thread = std::thread([this, line]() mutable {
        m_result = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 1);
        m_done = true;
    });
}

bool ToolboxHarness::WaitFor(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // The condition is tried before the clock is looked at, so one that already holds costs no
    // wait. It runs on the calling thread.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

int ToolboxHarness::Join()
{
    // On a timeout the thread is left running and joinable for the destructor; -1 stands for "not
    // ended".
    if (!WaitFor([this] { return m_done.load(); })) return -1;
    if (m_thread.joinable()) m_thread.join();
    return m_result;
}

int ToolboxHarness::Close()
{
    // Without a main window there is nothing to tell, and Join() just waits for the program to end
    // by itself.
    if (HWND main = MainWindow()) PostMessageA(main, WM_COMMAND, 1305, 0);
    return Join();
}

HWND ToolboxHarness::MainWindow() { return FindWindowA(CToolboxApp::kWindowClass, CToolboxApp::kWindowTitle); }

// Only the dialog class is given, so any other top-level dialog that is open matches too.
HWND ToolboxHarness::Sheet() { return FindWindowA("#32770", nullptr); }

HWND ToolboxHarness::Page(int control)
{
    HWND sheet = Sheet();
    // A page is known by a control it holds, not by its title. Without a sheet, the loop doesn't
    // run and the result is null.
    for (HWND child = sheet ? GetWindow(sheet, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, control)) return child;
    return nullptr;
}

std::string ToolboxHarness::StatusLine()
{
    // While the page isn't there yet the text stays empty, which lets WaitFor() poll this from the
    // very start.
    char text[1024] = {};
    GetWindowTextA(GetDlgItem(Page(956), 956), text, sizeof text);
    return text;
}

std::string ToolboxHarness::TrayTip()
{
    auto icon = trayIcon();
    return icon ? icon->tip : std::string();
}

unsigned ToolboxHarness::TrayIconId()
{
    auto icon = trayIcon();
    // The comparison relies on LoadIconA giving the same handle each time for the same resource.
    // The result is 0 without a tray icon or when it is none of 2161 to 2166.
    for (unsigned id = 2161; icon && id <= 2166; ++id)
        if (LoadIconA(toolboxResources(), MAKEINTRESOURCEA(static_cast<WORD>(id))) == icon->icon) return id;
    return 0;
}

bool ToolboxHarness::HasTrayIcon() { return trayIcon().has_value(); }

std::string ToolboxHarness::ToolboxString(unsigned id)
{
    char text[1024] = {};
    LoadStringA(toolboxResources(), id, text, sizeof text);
    return text;
}

}  // namespace kv::test
