/*
 * Finds the processes of one state root that show windows and sends them datagrams. A broadcast is
 * packed into one record, the published-windows directory is listed for live process IDs, and the
 * record goes to the abstract socket address computed from the state root and each ID. No
 * connection or register of addresses exists, so sender and receiver must work out the same name
 * for themselves. Listing also tidies the directory, because entries whose process has ended are
 * deleted on the way.
 */
#include "platform/host/ProcessMailbox.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/host/StateRoot.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// Four bytes of tag, four of message and two of text length: 4 + 4 + 2 = 10.
constexpr size_t kBroadcastHeader = 10;
constexpr size_t kLongestBroadcastText = 255;

}  // namespace

bool processRunning(pid_t pid)
{
    // Signal 0 only tests for existence, and EPERM means the process exists but belongs to someone
    // else. IDs of zero or below are refused first, because kill would take them as process
    // groups.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
    // The state follows the command name's closing parenthesis in /proc/PID/stat.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command name may itself hold parentheses, so the last one counts: in "7 (a) b) Z 1" the
    // state is two places after the second ')'.
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

socklen_t processMailboxAddress(pid_t pid, sockaddr_un& address)
{
    // The path is made canonical first, so that two spellings of one root, or a link to it, give
    // the same name.
    size_t hash = std::hash<std::string> {}(fs::weakly_canonical(stateRoot()).string());
    std::ostringstream out;
    out << "kv-ui-" << std::hex << hash << "-" << std::dec << pid;
    std::string name = out.str();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = std::min(name.size(), sizeof address.sun_path - 2);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // An abstract name starts with a NUL and is as long as the address length says. Passing the
    // size of the whole structure would make the trailing zeros part of the name.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

fs::path publishedWindowsDirectory()
{
    fs::path dir = statePath("ui/windows");
    std::error_code error;
    if (fs::create_directory(dir, error)) fs::permissions(dir, fs::perms::owner_all, error);
    return dir;
}

std::optional<PublishedWindow> publishedWindowOf(const std::string& name)
{
    const size_t dash = name.find('-');
    // The first character that is no digit must be the dash, and none may follow it: "12-34"
    // passes, "12-34.tmp" and "-34" do not.
    if (dash == std::string::npos || dash == 0 || dash + 1 == name.size() ||
        name.find_first_not_of("0123456789") != dash ||
        name.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return std::nullopt;
    const auto pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    const auto handle = static_cast<uint32_t>(std::strtoul(name.c_str() + dash + 1, nullptr, 10));
    if (pid <= 0 || handle == 0) return std::nullopt;
    return PublishedWindow {pid, handle};
}

std::vector<pid_t> processesWithWindows()
{
    std::vector<pid_t> found;
    std::error_code error;
    fs::path dir;
    try {
        dir = publishedWindowsDirectory();
    } catch (const std::exception&) {
        return found;
    }
    // A directory that cannot be opened gives an empty loop, and so an empty result.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const auto window = publishedWindowOf(entry.path().filename().string());
        if (!window) continue;
        const pid_t pid = window->pid;
        if (!processRunning(pid)) {
            fs::remove(entry.path(), error);
            continue;
        }
        // A process has one entry per window; without this test it would receive a broadcast once
        // for each.
        if (std::find(found.begin(), found.end(), pid) == found.end()) found.push_back(pid);
    }
    return found;
}

bool sendToProcess(pid_t pid, const void* data, size_t size)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address;
    socklen_t length = processMailboxAddress(pid, address);
    ssize_t sent = sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&address), length);
    close(fd);
    return sent == static_cast<ssize_t>(size);
}

std::vector<uint8_t> broadcastRecord(uint32_t message, const std::string& utf8)
{
    // The reader refuses a longer text, so it is cut here.
    std::string text = utf8.substr(0, kLongestBroadcastText);
    std::vector<uint8_t> record(kBroadcastHeader + text.size());
    std::memcpy(record.data(), "KVWB", 4);
    StoreLittleEndian32(record.data() + 4, message);
    StoreLittleEndian16(record.data() + 8, static_cast<uint16_t>(text.size()));
    std::memcpy(record.data() + kBroadcastHeader, text.data(), text.size());
    return record;
}

std::optional<Broadcast> readBroadcastRecord(const uint8_t* data, size_t size)
{
    if (!data || size < kBroadcastHeader || std::memcmp(data, "KVWB", 4) != 0) return std::nullopt;
    uint16_t length = LoadLittleEndian16(data + 8);
    // The size must match exactly: a text of 7 bytes needs a record of 17.
    if (length > kLongestBroadcastText || size != kBroadcastHeader + length) return std::nullopt;
    return Broadcast {
        LoadLittleEndian32(data + 4), std::string(reinterpret_cast<const char*>(data + kBroadcastHeader), length)};
}

void broadcastToWindows(uint32_t message, const std::u16string& text)
{
    // The result of each send is ignored, so one process that cannot be reached does not keep the
    // message from the rest.
    std::vector<uint8_t> record = broadcastRecord(message, utf16ToUtf8(text));
    for (pid_t pid : processesWithWindows())
        sendToProcess(pid, record.data(), record.size());
}

}  // namespace kv::platform
