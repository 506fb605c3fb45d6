// An installation cut short, by a store of the spooler's state that fails or
// by the installer killed between two stores, leaves nothing half added: no
// printer on a port that does not exist and no registry key of a driver that
// the spooler lacks. Running the installation again completes it.
#include "setup/KVSetup.h"

#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv::test {
namespace {

constexpr char kQuillDriver[] = "KV Quillmark Q30/Q80";
constexpr char kQuillPrinter[] = "Quill";
constexpr char kQuillPort[] = "\\\\printhost\\quill";
constexpr uint32_t kInstallStores = 3;  // the driver, the network port, the printer

// The calls an installer makes for a printer on a network port the machine
// does not know yet; true when each succeeded.
bool installQuill()
{
    return KVAddPrinterDriver(kQuillDriver, nullptr, "KVRNDR.DLL", "KVDATA.DAT", "KVDRVUI.DLL", "", "RAW", "NULL") ==
        1 &&
        KVAddPrinter(kQuillPrinter, kQuillPort, kQuillDriver, "WinPrint", "RAW", nullptr, nullptr, 0, 0, 0) == 1;
}

// The driver keys the status bus reads.
std::vector<std::u16string> busDriverKeys()
{
    std::vector<std::u16string> keys;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2", 0, KEY_READ,
            &key) != ERROR_SUCCESS)
        return keys;
    for (DWORD i = 0;; ++i) {
        char16_t name[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        keys.emplace_back(name, length);
    }
    RegCloseKey(key);
    return keys;
}

void expectNothingHalfAdded()
{
    spooler::SpoolerState state = SpoolerControl::state();
    for (const auto& printer : state.printers)
        EXPECT_TRUE(state.findPort(printer.portName)) << utf16ToUtf8(printer.name) << " has no port";
    for (const std::u16string& key : busDriverKeys())
        EXPECT_TRUE(state.findDriver(key, u"Windows NT x86")) << utf16ToUtf8(key) << " is a key without a driver";
}

void expectQuillInstalled()
{
    auto printer = printerRecord(u"Quill");
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->portName, u"\\\\printhost\\quill");
    EXPECT_EQ(busDriverKeys(), std::vector<std::u16string> {u"KV Quillmark Q30/Q80"});
}

// Runs body in a forked child and answers the signal that ended it, 0 when
// it exited by itself; a child still running after a minute is killed.
int signalEndingChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The driver's registry key used to be written before the spooler's state
// was stored, and the printer added before its port.
TEST(InterruptedInstallTest, AFailedStoreLeavesNothingHalfAdded)
{
    for (uint32_t stores = 0; stores <= kInstallStores; ++stores) {
        SCOPED_TRACE(stores);
        TempStateRoot root;
        SpoolerFaults::set({.storesBeforeFailure = stores});
        EXPECT_EQ(installQuill(), stores == kInstallStores);
        SpoolerFaults::clear();
        expectNothingHalfAdded();
        EXPECT_TRUE(installQuill());
        expectQuillInstalled();
    }
}

TEST(InterruptedInstallTest, AKillBetweenStoresLeavesNothingHalfAdded)
{
    for (uint32_t stores = 1; stores <= kInstallStores; ++stores) {
        SCOPED_TRACE(stores);
        TempStateRoot root;
        EXPECT_EQ(signalEndingChild([stores] {
            SpoolerFaults::set({.storesBeforeKill = stores});
            installQuill();
        }),
            SIGKILL);
        expectNothingHalfAdded();
        EXPECT_TRUE(installQuill());
        expectQuillInstalled();
    }
}

}  // namespace
}  // namespace kv::test
