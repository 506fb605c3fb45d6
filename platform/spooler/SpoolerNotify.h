#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::platform {

// How the spooler announces changes. A process that changes the printer list
// broadcasts WM_WININICHANGE with the section "devices" (printers added,
// deleted or changed) or "windows" (a new default printer), and
// WM_DEVMODECHANGE with the printer's name when its DEVMODE changed. Every
// announcement is posted to the top-level windows of every process of the
// state root that shows windows (ProcessMailbox.h), this one too, with the
// section or name as lParam; a process's own hook also sees it. Other
// processes also see every change in the shared change count.
inline constexpr uint32_t kSpoolerWinIniChange = 0x001A;   // WM_WININICHANGE
inline constexpr uint32_t kSpoolerDevModeChange = 0x001B;  // WM_DEVMODECHANGE

using SpoolerBroadcast = std::function<void(uint32_t message, const std::u16string& text)>;

// Replaces the process's broadcast hook; an empty hook disconnects it. The
// hook runs on the thread that made the change, after the change is stored.
void setSpoolerBroadcast(SpoolerBroadcast hook);

// Sends WM_WININICHANGE with a section name (empty for none) through the
// hook, as a program does after changing printer settings of win.ini itself.
void broadcastWinIniChange(const std::u16string& section);

// The number of announced changes made so far by any process on this state root.
uint64_t spoolerChangeCount();

namespace spooler {
struct Notice;
// Hands the notices of one stored change to the hook.
void announce(const std::vector<Notice>& notices);
}  // namespace spooler

}  // namespace kv::platform
