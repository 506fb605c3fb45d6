/*
 * Lets windows in separate processes address each other, and keeps the atom and message name
 * tables they share. Publishing a top-level window starts the mailbox thread and writes the
 * window's entry; a search of the entries yields a local proxy handle standing for a process and
 * its window. Posts and sends turn the proxy back into that pair and go out as datagrams, which
 * the receiving thread checks and hands on to the window. The proxy map and listener state share
 * one lock. The global atom and registered message functions at the end work on table files, read
 * and rewritten under a file lock.
 */
#include "platform/ui/WindowModel.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/files/AtomicFile.h"
#include "platform/host/ProcessMailbox.h"
#include "platform/host/StateRoot.h"
#include "platform/text/TextConversion.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Other processes of the same state root find each other's top-level windows
// through one small file per window in the published-windows directory
// (platform/host/ProcessMailbox.h; named "<pid>-<handle>", holding the class
// and the title), and post to them over the process's mailbox socket. A file
// whose process has died is ignored and removed. A posted record is 28
// bytes, little-endian: "KVWM", u32 handle, u32 message, u64 wParam, i64
// lParam. A broadcast record (ProcessMailbox.h) reaches every live top-level
// window of the receiver, its text passed as lParam in the ANSI code page.
// A sent record is 36 bytes: "KVWS", u32 ticket, u32 handle, u32 message,
// u32 flags (bit 0: wide), u64 wParam, i64 lParam; the receiver handles it
// on the window's thread and answers the sending process with 20 bytes:
// "KVWR", u32 ticket, u32 delivered (1, or 0 for no window), i64 result.
// The receiver takes records only from processes of its own user
// (SO_PASSCRED), and only for its own live top-level windows.

namespace kv::ui {
namespace {

namespace fs = std::filesystem;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

constexpr size_t kRecordSize = 28;
constexpr size_t kSentSize = 36;
constexpr size_t kAnswerSize = 20;
// Proxy handles count up from here in steps of 4, so the first two are 0x80000010 and 0x80000014.
constexpr uint32_t kFirstProxy = 0x80000010;
constexpr ATOM kFirstAtom = 0xC000;
// The numbers 0xC000 to 0xFFFF are 0x4000 values, one more than this limit, so a table below the
// limit still has a free number.
constexpr size_t kMaxNames = 0x3FFF;
constexpr size_t kMaxTableBytes = 4 << 20;

// The real owner of a proxy handle: the process and the handle value as that process knows it. The
// value means nothing in this process and is only sent back in records.
struct Proxy {
    pid_t pid;
    uint32_t value;
};

// State of this process's remote traffic. The lock guards all the other fields, so take it before
// reading or changing any of them.
struct Remote {
    std::mutex lock;
    std::map<uint32_t, Proxy> proxies;
    uint32_t nextProxy = kFirstProxy;
    pid_t listeningPid = 0;  // a forked child listens anew
    std::string listeningRoot;
};

Remote& remote()
{
    // Allocated once and never destroyed, so calls made while the process exits still find a valid
    // lock and map.
    static Remote* r = new Remote;
    return *r;
}

fs::path windowsDir() { return kv::platform::publishedWindowsDirectory(); }

socklen_t abstractAddress(pid_t pid, sockaddr_un& address) { return kv::platform::processMailboxAddress(pid, address); }

// Texts broadcast to this process's windows stay alive for the process: a
// posted message carries only the pointer. At most kMaxKeptTexts differ.
constexpr size_t kMaxKeptTexts = 256;

// Returns a lasting ANSI copy of the text, or 0 when the set is full and the text is new. Texts
// are compared after conversion, so two that become the same ANSI bytes share one copy. Nodes of a
// std::set do not move, so pointers given out earlier stay valid after later inserts.
LPARAM keptText(const std::string& utf8)
{
    static auto* kept = new std::set<std::string>;
    static std::mutex lock;
    std::string ansi = kv::platform::utf16ToAnsi(utf8ToUtf16(utf8));
    std::lock_guard guard(lock);
    auto it = kept->find(ansi);
    if (it == kept->end()) {
        if (kept->size() >= kMaxKeptTexts) return 0;
        it = kept->insert(ansi).first;
    }
    return reinterpret_cast<LPARAM>(it->c_str());
}

// Posts rather than sends, so the mailbox thread does not wait for any window to handle the
// message. A text that could not be kept drops the whole broadcast.
void deliverBroadcast(const kv::platform::Broadcast& broadcast)
{
    LPARAM text = keptText(broadcast.text);
    if (!text) return;
    for (HWND hwnd : topLevelWindows())
        PostMessageA(hwnd, broadcast.message, 0, text);
}

// Answers for the moment of the call only: the model lock is released on return, so the window may
// start to close before the caller uses the result.
bool liveTopLevel(HWND target)
{
    std::lock_guard guard(modelLock());
    Window* w = find(target);
    return w && !(w->style & WS_CHILD) && !w->destroying;
}

void answerSent(pid_t to, uint32_t ticket, bool delivered, LRESULT result)
{
    uint8_t answer[kAnswerSize];
    std::memcpy(answer, "KVWR", 4);
    kv::platform::StoreLittleEndian32(answer + 4, ticket);
    kv::platform::StoreLittleEndian32(answer + 8, delivered ? 1 : 0);
    kv::platform::StoreLittleEndian64(answer + 12, static_cast<uint64_t>(result));
    kv::platform::sendToProcess(to, answer, sizeof answer);
}

// A send from another process: handled on the window's thread, answered
// from there.
void receiveSent(pid_t from, const uint8_t* record)
{
    const uint32_t ticket = kv::platform::LoadLittleEndian32(record + 4);
    HWND target = handleOf(kv::platform::LoadLittleEndian32(record + 8));
    const auto msg = static_cast<UINT>(kv::platform::LoadLittleEndian32(record + 12));
    const bool wide = (kv::platform::LoadLittleEndian32(record + 16) & 1) != 0;
    // Messages below WM_USER are refused here and in sendRemote, since system messages can carry
    // pointers that mean nothing in another process. A refusal is still answered, with delivered
    // 0, so the sender learns the outcome.
    if (msg < WM_USER || !liveTopLevel(target)) {
        answerSent(from, ticket, false, 0);
        return;
    }
    // The callback holds the sender and ticket by value because this function's locals and the
    // receive buffer may be gone when the window's thread runs it.
    deliverRemoteSend(target, msg, static_cast<WPARAM>(kv::platform::LoadLittleEndian64(record + 20)),
        static_cast<LPARAM>(kv::platform::LoadLittleEndian64(record + 28)), wide,
        [from, ticket](bool delivered, LRESULT result) { answerSent(from, ticket, delivered, result); });
}

// Body of the mailbox thread: one recvmsg takes one whole datagram, which is then told apart by
// exact length and four-letter tag. Anything that fits no kind is dropped without an answer. An
// interrupted call is retried; any other receive error ends the thread.
void listen(int fd)
{
    for (;;) {
        // Larger than the fixed records on purpose of the length tests: a 37-byte datagram is
        // reported as 37 and refused, where a 36-byte buffer would cut it to a valid size.
        uint8_t record[512];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io {record, sizeof record};
        msghdr header {};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &header, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The kernel fills in these credentials, so the user check and the process that gets the
        // answer do not depend on what the record claims. A datagram without them is dropped.
        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        if (!sender || sender->uid != getuid()) continue;
        if (auto broadcast = kv::platform::readBroadcastRecord(record, static_cast<size_t>(n))) {
            deliverBroadcast(*broadcast);
            continue;
        }
        if (n == static_cast<ssize_t>(kSentSize) && std::memcmp(record, "KVWS", 4) == 0) {
            receiveSent(sender->pid, record);
            continue;
        }
        if (n == static_cast<ssize_t>(kAnswerSize) && std::memcmp(record, "KVWR", 4) == 0) {
            completeRemoteSend(sender->pid, kv::platform::LoadLittleEndian32(record + 4),
                kv::platform::LoadLittleEndian32(record + 8) == 1,
                static_cast<LRESULT>(kv::platform::LoadLittleEndian64(record + 12)));
            continue;
        }
        if (n != static_cast<ssize_t>(kRecordSize) || std::memcmp(record, "KVWM", 4) != 0) continue;
        HWND target = handleOf(static_cast<uint32_t>(kv::platform::LoadLittleEndian32(record + 4)));
        if (!liveTopLevel(target)) continue;
        deliverPosted(target, static_cast<UINT>(kv::platform::LoadLittleEndian32(record + 8)),
            static_cast<WPARAM>(kv::platform::LoadLittleEndian64(record + 12)),
            static_cast<LPARAM>(kv::platform::LoadLittleEndian64(record + 20)));
    }
}

// One listening socket per process and state root, started with the first
// top-level window.
void startListening()
{
    std::string root = kv::platform::stateRoot().string();
    std::lock_guard guard(remote().lock);
    // Threads do not survive a fork, so a child sees a pid other than its own here and goes on to
    // start its own listener. The lock is held to the end, so two threads cannot both try to bind.
    if (remote().listeningPid == getpid() && remote().listeningRoot == root) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    // Set before bind, so no datagram can arrive at the address before credentials are being
    // attached; listen would discard it.
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    sockaddr_un address;
    socklen_t length = abstractAddress(getpid(), address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return;
    }
    // Recorded only once bind has worked. After a failed socket or bind the old values stand, and
    // the next publish or remote send tries again.
    remote().listeningPid = getpid();
    remote().listeningRoot = root;
    std::thread(listen, fd).detach();
}

// Both numbers are decimal: process 4120 with handle 0x10010 gives "4120-65552". remoteAlive
// builds the same form from a proxy, so the two must change together.
std::string entryName(HWND hwnd)
{
    return std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(hwnd));
}

// Gives the same pair the same proxy each time, so handles from repeated searches compare equal.
// Entries stay in the map after the remote window is gone; remoteAlive is what tells whether a
// proxy still leads anywhere.
uint32_t proxyFor(pid_t pid, uint32_t value)
{
    std::lock_guard guard(remote().lock);
    for (auto& [proxy, p] : remote().proxies)
        if (p.pid == pid && p.value == value) return proxy;
    uint32_t proxy = remote().nextProxy;
    // The sum is 32 bits wide: after 0xFFFFFFFC it becomes 0, which is below kFirstProxy, and
    // numbering starts over there instead of running into low handle values.
    remote().nextProxy = proxy + 4 < kFirstProxy ? kFirstProxy : proxy + 4;
    remote().proxies[proxy] = Proxy {pid, value};
    return proxy;
}

std::optional<Proxy> proxyOf(HWND hwnd)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    std::lock_guard guard(remote().lock);
    auto it = remote().proxies.find(static_cast<uint32_t>(value));
    // The lookup used only the low 32 bits. Without the range test, 0x180000010 would be taken for
    // proxy 0x80000010.
    if (value > 0xFFFFFFFFu || it == remote().proxies.end()) return std::nullopt;
    return it->second;
}

// A named table of numbers from 0xC000 shared by the processes of the state
// root: one line per name, "<number> <count> <name>", the name in UTF-8.
struct NameTable {
    struct Entry {
        ATOM atom;
        uint32_t count;
        std::string name;
    };
    std::vector<Entry> entries;

    // A file that cannot be read gives an empty table, and a malformed line is skipped, so it
    // disappears at the next write. The line "49152 2 My Name" gives atom 0xC000, count 2 and name
    // "My Name": one space is consumed as separator and the rest of the line, spaces included, is
    // the name.
    static NameTable read(const fs::path& file)
    {
        NameTable table;
        auto content = kv::platform::readWholeFile(file, kMaxTableBytes);
        std::istringstream in(content.value_or(""));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            unsigned atom = 0;
            uint32_t count = 0;
            if (!(fields >> atom >> count) || atom < kFirstAtom || atom > 0xFFFF || fields.get() != ' ') continue;
            std::string name;
            std::getline(fields, name);
            table.entries.push_back(Entry {static_cast<ATOM>(atom), count, name});
        }
        return table;
    }

    bool write(const fs::path& file) const
    {
        std::string out;
        for (const auto& e : entries)
            out += std::to_string(e.atom) + " " + std::to_string(e.count) + " " + e.name + "\n";
        return kv::platform::replaceFile(file, out);
    }

    // Compares folded forms, while the table keeps the spelling of the first caller. The pointer
    // leads into the vector, so it must not be used after an entry is added or erased; the same
    // holds for byAtom.
    Entry* byName(const std::string& name)
    {
        std::u16string key = folded(utf8ToUtf16(name));
        for (auto& e : entries)
            if (folded(utf8ToUtf16(e.name)) == key) return &e;
        return nullptr;
    }

    Entry* byAtom(ATOM atom)
    {
        for (auto& e : entries)
            if (e.atom == atom) return &e;
        return nullptr;
    }

    // Picks the lowest unused number, so a released one is given out again. ATOM is 16 bits wide:
    // the step after 0xFFFF yields 0, which ends the loop and means the table is full.
    ATOM freeAtom() const
    {
        for (ATOM a = kFirstAtom; a != 0; ++a)
            if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.atom == a; })) return a;
        return 0;
    }
};

// Runs f on the table under its lock file; the table is written back when f
// answers true.
template <class F>
auto withTable(const char* name, F f)
{
    fs::path file = kv::platform::statePath(std::string("ui/") + name);
    kv::platform::FileLock lock(file.string() + ".lock");
    NameTable table = NameTable::read(file);
    bool changed = false;
    auto result = f(table, changed);
    if (changed && (!lock.held() || !table.write(file))) return decltype(result) {};
    return result;
}

// "#123" names an integer atom.
std::optional<ATOM> integerAtom(const std::string& name)
{
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    unsigned long value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        // Testing the value before each multiplication keeps a long row of digits from
        // overflowing.
        if (name[i] < '0' || name[i] > '9' || value > 0xFFFF) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return value > 0 && value < kFirstAtom ? std::optional<ATOM>(static_cast<ATOM>(value)) : std::nullopt;
}

// Returns the number for a name, adding it with count 1 when new. With counted set, a repeated add
// raises the count and rewrites the table; otherwise it only reads. The 255 limit is in UTF-8
// bytes, and a line break is refused because it would split the table line.
ATOM addName(const char* table, const std::string& name, bool counted)
{
    if (name.empty() || name.size() > 255 || name.find('\n') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (auto atom = integerAtom(name)) return *atom;
    return withTable(table, [&](NameTable& t, bool& changed) -> ATOM {
        if (auto* e = t.byName(name)) {
            if (counted) {
                ++e->count;
                changed = true;
            }
            return e->atom;
        }
        ATOM atom = t.entries.size() < kMaxNames ? t.freeAtom() : 0;
        if (!atom) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        t.entries.push_back(NameTable::Entry {atom, 1, name});
        changed = true;
        return atom;
    });
}

}  // namespace

void publishTopLevel(HWND hwnd)
{
    std::string cls, title;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        if (!w || (w->style & WS_CHILD) || w->destroying) return;
        cls = utf16ToUtf8(w->cls->name);
        title = utf16ToUtf8(w->text);
    }
    try {
        // The listener is started before the entry appears, so a process that finds the entry can
        // normally reach the mailbox at once. Exceptions end here: failing to publish does not
        // fail the window.
        startListening();
        if (!kv::platform::replaceFile(windowsDir() / entryName(hwnd), cls + "\n" + title + "\n")) return;
    } catch (const std::exception&) { }
}

void unpublishTopLevel(HWND hwnd)
{
    std::error_code error;
    try {
        fs::remove(windowsDir() / entryName(hwnd), error);
    } catch (const std::exception&) { }
}

// A null class or title matches any. Windows of this process are skipped, so the result is always
// a proxy, or null when nothing matches.
HWND findRemote(const std::u16string* cls, const std::u16string* title)
{
    std::error_code error;
    fs::path dir;
    try {
        dir = windowsDir();
    } catch (const std::exception&) {
        return nullptr;
    }
    std::vector<std::pair<pid_t, uint32_t>> found;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        // Only a window's entry: the temporary of an entry being written
        // starts the same, and a window found by it before its entry stands
        // would take no message (remoteAlive looks for the entry).
        const auto window = kv::platform::publishedWindowOf(entry.path().filename().string());
        if (!window || window->pid == getpid()) continue;
        const pid_t pid = window->pid;
        const uint32_t value = window->handle;
        if (!kv::platform::processRunning(pid)) {
            fs::remove(entry.path(), error);
            continue;
        }
        auto content = kv::platform::readWholeFile(entry.path(), 4096);
        if (!content) continue;
        // The class ends at the first line break and the title is all that follows, less one final
        // break. "Main\nReport\n" gives "Main" and "Report", and a title with breaks inside stays
        // whole.
        size_t newline = content->find('\n');
        if (newline == std::string::npos) continue;
        std::string entryClass = content->substr(0, newline);
        std::string entryTitle = content->substr(newline + 1);
        if (!entryTitle.empty() && entryTitle.back() == '\n') entryTitle.pop_back();
        if (cls && folded(utf8ToUtf16(entryClass)) != folded(*cls)) continue;
        if (title && folded(utf8ToUtf16(entryTitle)) != folded(*title)) continue;
        found.emplace_back(pid, value);
    }
    if (found.empty()) return nullptr;
    // Directory order is not fixed, so the lowest process id, then the lowest handle, wins: of
    // (310, 65552) and (305, 65600) the second is chosen.
    std::sort(found.begin(), found.end());
    return handleOf(proxyFor(found.front().first, found.front().second));
}

bool isRemote(HWND hwnd) { return proxyOf(hwnd).has_value(); }

// Needs both a running process and a standing entry, since a window can close while its process
// lives on; unpublishTopLevel removes the entry then.
bool remoteAlive(HWND hwnd)
{
    auto p = proxyOf(hwnd);
    if (!p || !kv::platform::processRunning(p->pid)) return false;
    std::error_code error;
    try {
        return fs::exists(windowsDir() / (std::to_string(p->pid) + "-" + std::to_string(p->value)), error);
    } catch (const std::exception&) {
        return false;
    }
}

pid_t remotePid(HWND hwnd)
{
    auto p = proxyOf(hwnd);
    return p ? p->pid : 0;
}

// True means only that the record was handed over. The result arrives later in listen, which
// passes it with the same ticket to completeRemoteSend.
bool sendRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide, uint32_t ticket)
{
    auto p = proxyOf(hwnd);
    if (!p || msg < WM_USER || !remoteAlive(hwnd)) return false;
    // The answer comes back to this process's own mailbox.
    startListening();
    uint8_t record[kSentSize];
    std::memcpy(record, "KVWS", 4);
    kv::platform::StoreLittleEndian32(record + 4, ticket);
    kv::platform::StoreLittleEndian32(record + 8, p->value);
    kv::platform::StoreLittleEndian32(record + 12, msg);
    kv::platform::StoreLittleEndian32(record + 16, wide ? 1 : 0);
    kv::platform::StoreLittleEndian64(record + 20, wParam);
    kv::platform::StoreLittleEndian64(record + 28, static_cast<uint64_t>(lParam));
    return kv::platform::sendToProcess(p->pid, record, sizeof record);
}

// Expects no answer, so unlike sendRemote it needs no listener of its own and a socket for this
// one record is enough. It carries no credentials itself: the receiver's SO_PASSCRED makes the
// kernel attach them.
BOOL postRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto p = proxyOf(hwnd);
    if (!p || !remoteAlive(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    uint8_t record[kRecordSize];
    std::memcpy(record, "KVWM", 4);
    kv::platform::StoreLittleEndian32(record + 4, p->value);
    kv::platform::StoreLittleEndian32(record + 8, msg);
    kv::platform::StoreLittleEndian64(record + 12, wParam);
    kv::platform::StoreLittleEndian64(record + 20, static_cast<uint64_t>(lParam));
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return FALSE;
    sockaddr_un address;
    socklen_t length = abstractAddress(p->pid, address);
    ssize_t sent = sendto(fd, record, sizeof record, 0, reinterpret_cast<sockaddr*>(&address), length);
    close(fd);
    return sent == static_cast<ssize_t>(sizeof record) ? TRUE : FALSE;
}

void deliverPosted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { PostMessageA(hwnd, msg, wParam, lParam); }

}  // namespace kv::ui

using namespace kv::ui;

ATOM GlobalAddAtomA(LPCSTR lpString)
{
    if (!lpString) return 0;
    // A pointer value below 0x10000 is a number, not an address, and must not be read as text.
    // 0x0123 is returned as it is, 0xC001 gives 0, and neither touches the table.
    if (reinterpret_cast<uintptr_t>(lpString) < 0x10000) {
        auto value = static_cast<ATOM>(reinterpret_cast<uintptr_t>(lpString));
        return value && value < kFirstAtom ? value : 0;
    }
    return addName("atoms", kv::platform::utf16ToUtf8(kv::platform::ansiToUtf16(lpString)), true);
}

ATOM GlobalFindAtomA(LPCSTR lpString)
{
    if (!lpString) return 0;
    std::string name = kv::platform::utf16ToUtf8(kv::platform::ansiToUtf16(lpString));
    if (auto atom = integerAtom(name)) return *atom;
    // The change flag is left alone, so a lookup neither raises the count nor writes the file.
    return withTable("atoms", [&](NameTable& t, bool&) -> ATOM {
        auto* e = t.byName(name);
        return e ? e->atom : 0;
    });
}

UINT GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize)
{
    if (!lpBuffer || nSize <= 0 || nAtom == 0) return 0;
    std::string name;
    if (nAtom < kFirstAtom) {
        name = "#" + std::to_string(nAtom);
    } else {
        name = withTable("atoms", [&](NameTable& t, bool&) -> std::string {
            auto* e = t.byAtom(nAtom);
            return e ? kv::platform::utf16ToAnsi(utf8ToUtf16(e->name)) : std::string();
        });
        if (name.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            lpBuffer[0] = 0;
            return 0;
        }
    }
    // Keeps one byte for the terminator and returns the length without it. For atom 1234 and a
    // buffer of 5, "#1234" is cut to "#123" and 4 is returned.
    size_t n = std::min(name.size(), static_cast<size_t>(nSize - 1));
    std::memcpy(lpBuffer, name.data(), n);
    lpBuffer[n] = 0;
    return static_cast<UINT>(n);
}

// 0 when the atom was released, else the atom itself.
ATOM GlobalDeleteAtom(ATOM nAtom)
{
    // Integer atoms have no entry or count, so there is nothing to release and the call succeeds.
    if (nAtom < kFirstAtom) return 0;
    bool released = withTable("atoms", [&](NameTable& t, bool& changed) -> bool {
        auto* e = t.byAtom(nAtom);
        if (!e) return false;
        // Only the release that brings the count to 0 removes the name: after two adds, the first
        // delete leaves count 1 and the second frees the number. The pointer e is invalid once the
        // entry is erased.
        if (--e->count == 0) std::erase_if(t.entries, [&](const NameTable::Entry& x) { return x.atom == nAtom; });
        changed = true;
        return true;
    });
    return released ? 0 : nAtom;
}

// Messages have their own table, so the same number may also stand for an unrelated atom. Entries
// are not counted and nothing here removes them, so a name keeps its number for as long as the
// table file lasts.
UINT RegisterWindowMessageA(LPCSTR lpString)
{
    return lpString ? addName("messages", kv::platform::utf16ToUtf8(kv::platform::ansiToUtf16(lpString)), false) : 0;
}

UINT RegisterWindowMessageW(LPCWSTR lpString)
{
    return lpString ? addName("messages", kv::platform::utf16ToUtf8(lpString), false) : 0;
}
