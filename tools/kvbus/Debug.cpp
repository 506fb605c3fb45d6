/*
 * Runs the debug window from the command line. The words are parsed into either one control word
 * or a list of menu commands. A control word is a single call; otherwise DebugWindow runs on the
 * calling thread while a second thread finds the window, operates it and collects its log. The log
 * is printed after that thread is joined, and the exit status tells whether the commands and the
 * picture succeeded.
 */
#include "tools/kvbus/Debug.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/ui/UiTest.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/CDebugWindow.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kWindowWait = std::chrono::seconds(10);
constexpr auto kLogPoll = std::chrono::milliseconds(100);
// The window is pictured at this size, so that a screenful of the log shows.
constexpr int kPictureWidth = 720;
constexpr int kPictureHeight = 540;

// The debug window of this process once it is shown, that is once it is
// whole with its menu and log; null after the wait.
HWND findOwnWindow(const std::atomic<bool>& ended)
{
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    // The flag ends the wait early when DebugWindow has returned without a window being found.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        HWND window = FindWindowA(CDebugWindow::kClassName, nullptr);
        DWORD process = 0;
        // Another process may have a window of the same class, so the process id must match too.
        if (window && GetWindowThreadProcessId(window, &process) && process == static_cast<DWORD>(::getpid()) &&
            IsWindowVisible(window))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// Reads the text of the window's first child and drops carriage returns, leaving plain newlines
// for stdout. A missing child or an empty log gives an empty string.
std::string logOf(HWND window)
{
    HWND log = GetWindow(window, GW_CHILD);
    int length = log ? GetWindowTextLengthA(log) : 0;
    if (length <= 0) return {};
    // One more than the length, for the terminating null that GetWindowTextA writes.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    GetWindowTextA(log, text.data(), length + 1);
    std::string lines;
    for (const char* c = text.data(); *c; ++c)
        if (*c != '\r') lines += *c;
    return lines;
}

}  // namespace

// A lone control word is matched without regard to case and kept as typed. Otherwise every word
// must be a decimal number from 1 to 65535: "12 40" gives two commands, while "0", "65536", "12x"
// or "killall 5" reject the whole request. No words at all give an empty request, which is valid.
std::optional<DebugRequest> readDebugWords(const std::vector<std::string>& words)
{
    DebugRequest request;
    if (words.size() == 1)
        for (const char* known : {"killall", "showall", "hideall"})
            if (strcasecmp(words[0].c_str(), known) == 0) request.word = words[0];
    for (size_t i = 0; request.word.empty() && i < words.size(); ++i) {
        char* end = nullptr;
        unsigned long command = std::strtoul(words[i].c_str(), &end, 10);
        if (words[i].empty() || *end || command == 0 || command > 0xFFFF) return std::nullopt;
        request.commands.push_back(static_cast<uint32_t>(command));
    }
    return request;
}

int runDebug(const DebugRequest& request, const std::string& picture)
{
    HINSTANCE module =
        static_cast<HINSTANCE>(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&DebugWindow)));
    if (!request.word.empty()) {
        DebugWindow(nullptr, module, request.word.c_str(), SW_SHOW);
        return 0;
    }
    const std::vector<uint32_t>& commands = request.commands;

    // Only this flag is read while both threads run. The log and the two results are plain
    // variables that the second thread writes and this one reads after the join.
    std::atomic<bool> ended {false};
    std::string log;
    bool chosen = true;
    // Without commands no picture is asked for, so it counts as done. With commands it stays false
    // until the file is saved, also when no window is found.
    bool pictured = commands.empty();
    std::thread user([&] {
        HWND window = findOwnWindow(ended);
        if (!window) return;
        for (uint32_t command : commands)
            if (!kv::ui::chooseFromMenuBar(window, command)) {
                // A command that is not offered makes the exit status 1, but the remaining ones
                // are still tried.
                std::fprintf(stderr, "kvbus: the menu does not offer command %u\n", command);
                chosen = false;
            }
        if (!commands.empty()) {
            MoveWindow(window, 0, 0, kPictureWidth, kPictureHeight, TRUE);
            log = logOf(window);
            if (HBITMAP bitmap = kv::ui::renderWindow(window)) {
                pictured = kv::dc::savePng(bitmap, picture);
                DeleteObject(bitmap);
            }
            // The log and picture are taken before this, as they need the window to exist.
            PostMessageA(window, CDebugWindow::kCloseAll, 0, 0);
            return;
        }
        // Without commands the window is closed from elsewhere: its log is
        // kept as it stands until then.
        while (!ended && IsWindow(window)) {
            std::string now = logOf(window);
            // The window may vanish while its log is read; the second test keeps the previous text
            // from being replaced by an empty one.
            if (IsWindow(window)) log = now;
            std::this_thread::sleep_for(kLogPoll);
        }
    });
    DebugWindow(nullptr, module, "", SW_SHOW);
    // Must be set before the join, or the thread could go on waiting for a window until its
    // deadline.
    ended = true;
    user.join();
    std::fputs(log.c_str(), stdout);
    if (!pictured) std::fprintf(stderr, "kvbus: the picture cannot be written to %s\n", picture.c_str());
    Bus::DeleteInstance();
    return chosen && pictured ? 0 : 1;
}
