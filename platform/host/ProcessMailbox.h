#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <vector>

namespace kv::platform {

// The processes of one state root post messages to each other's top-level
// windows as datagrams to one socket per process (in the abstract namespace,
// named after the state root and the process ID). A process that shows
// top-level windows lists each in a small file, "<pid>-<handle>", in the
// published-windows directory; the window model (platform/ui) writes those
// files and listens on its socket.

// Whether the process runs: a process that has ended but not yet been
// waited for shows no windows.
bool processRunning(pid_t pid);

// The socket address of a process's mailbox.
socklen_t processMailboxAddress(pid_t pid, sockaddr_un& address);

// "ui/windows" under the state root, private to the user.
std::filesystem::path publishedWindowsDirectory();

// A window's entry in that directory: the process and the window's handle
// in it, from a name "<pid>-<handle>" of digits; none for any other name,
// the temporary of an entry being written among them.
struct PublishedWindow {
    pid_t pid = 0;
    uint32_t handle = 0;
};
std::optional<PublishedWindow> publishedWindowOf(const std::string& name);

// Every live process that has published a top-level window, this one too;
// files of dead processes are removed.
std::vector<pid_t> processesWithWindows();

// Sends one datagram to a process's mailbox; false when it was not sent.
bool sendToProcess(pid_t pid, const void* data, size_t size);

// A message for every top-level window of the receiving process, with a
// text that the receiver passes as lParam (a section or printer name):
// "KVWB", u32 message, u16 length, then the text in UTF-8, at most 255 bytes.
std::vector<uint8_t> broadcastRecord(uint32_t message, const std::string& utf8);
struct Broadcast {
    uint32_t message = 0;
    std::string text;  // UTF-8
};
std::optional<Broadcast> readBroadcastRecord(const uint8_t* data, size_t size);

// Sends the broadcast to every process of the state root that shows windows.
void broadcastToWindows(uint32_t message, const std::u16string& text);

}  // namespace kv::platform
