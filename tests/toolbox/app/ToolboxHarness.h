#pragma once
#include "platform/ui/WinUser.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// The toolbox run in this process, its entry on a thread of its own, against
// the current state root; and the printers it watches. Everything read here
// is read through the window model and the shell's control surface, as a
// user would see it.
class ToolboxHarness {
public:
    static constexpr const char* kRealName = "KV Quillmark Q30/Q80";
    static constexpr std::chrono::seconds kDeadline {30};

    ToolboxHarness();
    // Closes a toolbox still running and waits for its thread.
    ~ToolboxHarness();
    ToolboxHarness(const ToolboxHarness&) = delete;
    ToolboxHarness& operator=(const ToolboxHarness&) = delete;

    // A printer of the spooler with a driver of the supported family.
    static void AddPrinter(const std::string& name, const std::string& port, const std::string& driver = kRealName);
    // The test capability set in front of the services library's data, or
    // the delivered data alone again.
    static void UseTestCapabilities();
    // The test capability set with the feature flags and the form and web
    // addresses on the loopback port given, compiled into the state root.
    static void UseTestCapabilities(uint32_t featureFlags, uint16_t webPort);
    static void UseDeliveredCapabilities();
    // Stores a toolbox setting as the user's settings store keeps it.
    static void StoreWord(const char* name, uint16_t value);
    static void StoreDWord(const char* name, uint32_t value);
    static void StoreString(const char* name, const std::string& value);
    // A toolbox setting as the store has it; "" and 0 when absent (a word
    // absent is stored as 0).
    static std::string StoredString(const char* name);
    static uint16_t StoredWord(const char* name);

    // Runs the entry with the arguments as kvtbox would get them.
    void Start(const std::vector<std::string>& arguments = {});
    // Waits until the condition holds, at most kDeadline; false on time-out.
    static bool WaitFor(const std::function<bool()>& condition);
    bool Running() const { return !m_done; }
    // Waits for the entry to end, at most kDeadline; its answer, -1 when it
    // did not end.
    int Join();
    // Closes the toolbox as its menu does, then Join.
    int Close();

    // What the user sees.
    static HWND MainWindow();
    static HWND Sheet();
    static HWND Page(int templateControl);  // the sheet's page that has the control
    static std::string StatusLine();        // "" without a status page
    static std::string TrayTip();
    static unsigned TrayIconId();  // 0 without an icon or for an unknown one
    static bool HasTrayIcon();
    static std::string ToolboxString(unsigned id);

private:
    std::thread m_thread;
    std::atomic<bool> m_done {true};
    std::atomic<int> m_result {-1};
};

}  // namespace kv::test
