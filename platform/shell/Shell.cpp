/*
 * Stands in for the shell calls that programs make: notification icons, help requests, opening
 * addresses and finding the program for a file. Icons, help requests and program and browser
 * starts are noted in one process-wide State, which the functions of kv::shell read back or act on
 * as the user would. That state has a single non-recursive mutex, so helpers that lock it, such as
 * closeCard, must be called without it held. Messages are sent, windows made or destroyed and
 * programs started outside the lock. Programs start directly from an argument vector, without a
 * shell in between.
 */
#include "platform/shell/ShellControl.h"

#include "platform/files/PathMapping.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv::shell {
namespace {

struct State {
    std::mutex lock;
    std::vector<TrayIcon> icons;
    std::vector<HelpRequest> help;
    // The window that asked for the training card and receives WM_TCARD; it has a meaning only
    // while cardOpen is true. The card's own windows are card and topic.
    HWND cardWindow = nullptr;
    bool cardOpen = false;
    HWND card = nullptr;   // "MS_TCARDHELP"
    HWND topic = nullptr;  // "MS_WINTOPIC_SECONDARY"
    std::string launcher = "xdg-open";
    std::vector<BrowserRequest> browser;
    std::vector<ProgramStart> programs;
};

State& state()
{
    // Allocated once and never freed, so the state and its mutex stay usable while other static
    // objects are destroyed at exit.
    static State* s = new State;
    return *s;
}

// Only the text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// An address the browser may get: http or https with a host part, nothing
// that a terminal or a launcher could read as more than one address.
bool browsable(const std::string& address)
{
    if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://")) return false;
    size_t host = address.find("//") + 2;
    if (host >= address.size() || address[host] == '/') return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// A regular file that exists and that nobody may run.
bool openableFile(const std::string& path)
{
    struct stat info { };
    // stat follows symbolic links, so the file type and the mode bits tested are those of the
    // target.
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// Starts the program with its argument vector, without a shell, found on
// PATH when `search`, else by its path alone; a thread reaps it.
bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments, bool search)
{
    std::vector<std::string> words {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once words is complete: a later insertion could move the strings
    // and leave argv dangling. The strings must also outlive the spawn call.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int failed = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // The spawn functions return an error number instead of setting errno, so anything but 0 is a
    // failure, and then there is no child to wait for.
    if (failed != 0) return false;
    // Without the waitpid an ended child would stay as a zombie until this process exits. The pid
    // is captured by value because the thread outlives this call.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool launch(const std::string& program, const std::string& address) { return spawnDetached(program, {address}, true); }

// A regular file that may be run.
bool runnableFile(const std::filesystem::path& path)
{
    struct stat info { };
    // The check for a regular file is needed beside access, since X_OK on a directory means only
    // that it may be searched.
    return path.is_absolute() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(path.c_str(), X_OK) == 0;
}

// The program's host path: a name with a separator as it is (Windows form
// mapped), a bare name looked for on PATH.
std::optional<std::filesystem::path> programPath(const std::string& name)
{
    if (name.empty()) return std::nullopt;
    if (name.find_first_of("/\\") != std::string::npos) {
        auto path = kv::platform::hostPathOf(std::string_view(name));
        if (path && runnableFile(*path)) return path;
        return std::nullopt;
    }
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "";
    // Walks the entries between colons. For "/usr/bin::/bin" the pieces are 0 to 8, the empty one
    // at 9, and 10 to 14. Empty entries, which traditionally mean the current folder, are skipped,
    // and runnableFile turns down candidates from relative ones. With PATH unset nothing is found.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (end > start && runnableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// The default text of a key of HKEY_CLASSES_ROOT; empty when missing.
std::string classesDefault(const std::string& keyName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[MAX_PATH] = {};
    // One byte less than the buffer is offered, so the zeroed array keeps a terminator whatever
    // the registry stores.
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    // The size may count the stored terminator; strnlen drops it and also stops at an earlier zero
    // byte.
    return std::string(value, strnlen(value, size));
}

// The program of the open command that the registry's file type of the
// extension names: its quoted start, or its first word.
std::optional<std::filesystem::path> associatedProgram(const std::string& extension)
{
    // Two lookups in a row: the extension's default text is the file type, and the type's key
    // leads to the command. A command of "/opt/a b/view" in quotes followed by %1 gives /opt/a
    // b/view; without the quotes the program would end at the first space, as /opt/a. An opening
    // quote that is never closed gives no program.
    std::string type = classesDefault(extension);
    if (type.empty()) return std::nullopt;
    std::string command = classesDefault(type + "\\shell\\open\\command");
    std::string program;
    if (!command.empty() && command.front() == '"') {
        size_t end = command.find('"', 1);
        if (end == std::string::npos) return std::nullopt;
        program = command.substr(1, end - 1);
    } else {
        program = command.substr(0, command.find(' '));
    }
    return programPath(program);
}

// Closes the card: its windows go, and WM_TCARD reaches nobody.
void closeCard()
{
    HWND card, topic;
    {
        // The handles are taken and cleared in one locked step, and the windows destroyed after
        // it. A second close, or one that arrives meanwhile, finds null handles and does nothing,
        // and cardProc can take the lock again if it is entered.
        std::lock_guard guard(state().lock);
        card = state().card;
        topic = state().topic;
        state().card = state().topic = nullptr;
        state().cardOpen = false;
        state().cardWindow = nullptr;
    }
    if (card && IsWindow(card)) DestroyWindow(card);
    if (topic && IsWindow(topic)) DestroyWindow(topic);
}

// Serves both window classes, so WM_CLOSE to either window takes down the pair. DefWindowProcA
// would destroy just the one and leave cardOpen set.
LRESULT cardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CLOSE) {
        closeCard();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The card's two hidden windows on the calling thread, made once per card.
void openCardWindows()
{
    // A static initialiser runs once per process even with several threads, so each class is
    // registered a single time.
    static const bool registered = [] {
        for (const char* name : {"MS_TCARDHELP", "MS_WINTOPIC_SECONDARY"}) {
            WNDCLASSA wc {};
            wc.lpfnWndProc = cardProc;
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)registered;
    {
        std::lock_guard guard(state().lock);
        // A further card request while the card window still exists keeps the present pair; a
        // handle whose window has gone is replaced.
        if (state().card && IsWindow(state().card)) return;
    }
    // Without WS_VISIBLE the windows stay hidden. They are created with the lock released because
    // creation calls cardProc.
    HWND card = CreateWindowExA(0, "MS_TCARDHELP", "", WS_CAPTION, 0, 0, 200, 120, nullptr, nullptr, nullptr, nullptr);
    HWND topic =
        CreateWindowExA(0, "MS_WINTOPIC_SECONDARY", "", WS_CAPTION, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard guard(state().lock);
    state().card = card;
    state().topic = topic;
}

}  // namespace

std::vector<TrayIcon> trayIcons()
{
    std::lock_guard guard(state().lock);
    return state().icons;
}

bool clickTrayIcon(HWND window, UINT id, UINT mouseMessage)
{
    // Stays 0 for an unknown icon and for one added without NIF_MESSAGE; both make the function
    // return false without posting.
    UINT message = 0;
    {
        std::lock_guard guard(state().lock);
        for (const auto& icon : state().icons)
            if (icon.window == window && icon.id == id) message = icon.callbackMessage;
    }
    return message && PostMessageA(window, message, id, static_cast<LPARAM>(mouseMessage));
}

std::vector<HelpRequest> helpRequests()
{
    std::lock_guard guard(state().lock);
    return state().help;
}

bool trainingCardOpen()
{
    std::lock_guard guard(state().lock);
    return state().cardOpen;
}

bool trainingCardAction(WPARAM action, LPARAM data)
{
    HWND window;
    {
        std::lock_guard guard(state().lock);
        if (!state().cardOpen) return false;
        window = state().cardWindow;
    }
    // SendMessageA returns only after the window has handled the message. The handler may well
    // call WinHelpA to close the card, which needs the lock, so the window is copied out and the
    // lock released first.
    SendMessageA(window, WM_TCARD, action, data);
    return true;
}

void setBrowserLauncher(const std::string& program)
{
    std::lock_guard guard(state().lock);
    // Takes effect from the next ShellExecuteA or FindExecutableA, which copy the name out when
    // they need it.
    state().launcher = program;
}

std::vector<BrowserRequest> browserRequests()
{
    std::lock_guard guard(state().lock);
    return state().browser;
}

bool startProgram(const std::string& path, const std::vector<std::string>& arguments)
{
    // Anything but an absolute path is refused before a spawn is tried. PATH is not searched, so
    // the program that runs is the very one recorded.
    const bool started = !path.empty() && path.front() == '/' && spawnDetached(path, arguments, false);
    std::lock_guard guard(state().lock);
    state().programs.push_back({path, arguments, started});
    return started;
}

std::vector<ProgramStart> programStarts()
{
    std::lock_guard guard(state().lock);
    return state().programs;
}

void resetShell()
{
    // Comes before the guard because closeCard locks the same mutex. The browser launcher is not
    // reset and keeps its last setting.
    closeCard();
    std::lock_guard guard(state().lock);
    State& s = state();
    s.icons.clear();
    s.help.clear();
    s.browser.clear();
    s.programs.clear();
    s.cardOpen = false;
    s.cardWindow = nullptr;
}

}  // namespace kv::shell

using namespace kv::shell;

BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData)
{
    // 88 is the 32-bit layout: six fields of 4 bytes, 24 in all, and the 64 bytes of szTip.
    if (!lpData || (lpData->cbSize != sizeof(NOTIFYICONDATAA) && lpData->cbSize != 88)) return FALSE;
    std::lock_guard guard(state().lock);
    auto& icons = state().icons;
    auto it = std::find_if(
        icons.begin(), icons.end(), [&](const TrayIcon& i) { return i.window == lpData->hWnd && i.id == lpData->uID; });
    switch (dwMessage) {
    case NIM_ADD:
        if (it != icons.end()) return FALSE;
        // Starts with empty details; the flags below fill in what the caller supplied, by the same
        // steps as for NIM_MODIFY.
        icons.push_back(TrayIcon {lpData->hWnd, lpData->uID, 0, nullptr, {}});
        // push_back may move the elements, so the iterator from the search is no longer valid and
        // is taken anew.
        it = icons.end() - 1;
        break;
    case NIM_MODIFY:
        if (it == icons.end()) return FALSE;
        break;
    case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
    if (lpData->uFlags & NIF_MESSAGE) it->callbackMessage = lpData->uCallbackMessage;
    if (lpData->uFlags & NIF_ICON) it->icon = lpData->hIcon;
    // Bounded by the array, since a tip may fill all 64 bytes without a terminator. Fields whose
    // flag is missing keep their earlier value.
    if (lpData->uFlags & NIF_TIP) it->tip.assign(lpData->szTip, strnlen(lpData->szTip, sizeof lpData->szTip));
    return TRUE;
}

BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData)
{
    if (!lpszHelp && uCommand != HELP_QUIT) return FALSE;
    {
        std::lock_guard guard(state().lock);
        state().help.push_back(HelpRequest {hWndMain, lpszHelp ? lpszHelp : "", uCommand, dwData});
    }
    // Must be tested before HELP_TCARD: 0x8002 without the 0x8000 bit is 2, HELP_QUIT, and would
    // otherwise open a card instead of closing it. 0x8001 leaves 1 and goes on to open one.
    if ((uCommand & ~HELP_TCARD) == HELP_QUIT) {
        closeCard();
    } else if (uCommand & HELP_TCARD) {
        openCardWindows();
        std::lock_guard guard(state().lock);
        state().cardOpen = true;
        state().cardWindow = hWndMain;
    }
    return TRUE;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR, INT)
{
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    std::string address = lpFile ? lpFile : "";
    // The shell reads an address that begins with "www." as a web address.
    if (startsWithNoCase(address, "www.")) address = "http://" + address;
    // A null verb counts as "open"; the comparison is case-sensitive.
    bool open = !lpOperation || std::strcmp(lpOperation, "open") == 0;
    bool plain = !lpParameters || !*lpParameters;
    if (open && !plain) {
        // A program the caller found, given the address to open.
        std::string parameters = lpParameters;
        // Only a name with a separator is accepted, so a bare program name is never looked up on
        // PATH here.
        auto program = address.find_first_of("/\\") != std::string::npos ? programPath(address) : std::nullopt;
        if (!program || !browsable(parameters)) return result(SE_ERR_ACCESSDENIED);
        // This start is recorded by startProgram among the programs, not among the browser
        // requests.
        bool started = startProgram(program->string(), {parameters});
        return result(started ? 42 : SE_ERR_FNF);
    }
    // A local page, such as a form page written for the browser, opens
    // when it exists and is not a program.
    bool allowed = open && plain && (browsable(address) || openableFile(address));
    std::string launcher;
    {
        std::lock_guard guard(state().lock);
        launcher = state().launcher;
    }
    // An allowed address begins with http or "/", so the launcher cannot take it for an option.
    // The launcher runs outside the lock.
    bool started = allowed && launch(launcher, address);
    {
        std::lock_guard guard(state().lock);
        // Refused requests are recorded too, with launched false.
        state().browser.push_back(BrowserRequest {address, started});
    }
    // A plain open of something unsuitable answers 31; another verb answers 5. 42 stands for
    // success, as callers test for a value above 32.
    if (!allowed) return result(open && plain ? SE_ERR_NOASSOC : SE_ERR_ACCESSDENIED);
    return result(started ? 42 : SE_ERR_FNF);
}

HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult)
{
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    // Cleared first, so a caller that ignores the answer finds an empty text after a failure.
    if (lpResult) lpResult[0] = 0;
    auto file = lpFile ? kv::platform::hostPathOf(std::string_view(lpFile)) : std::nullopt;
    if (file && file->is_relative() && lpDirectory && *lpDirectory) {
        auto directory = kv::platform::hostPathOf(std::string_view(lpDirectory));
        // A directory that cannot be mapped makes the whole lookup end in SE_ERR_FNF; the relative
        // name is not tried against the current folder.
        file = directory ? std::optional(*directory / *file) : std::nullopt;
    }
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error)) return result(SE_ERR_FNF);
    std::string extension = file->extension().string();
    // Lowered for both the registry key and the comparison below, so PAGE.HTM is treated as
    // ".htm".
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto program = extension.empty() ? std::nullopt : associatedProgram(extension);
    // Also reached when the extension has a registered type whose program cannot be run.
    if (!program && (extension == ".htm" || extension == ".html")) {
        std::string launcher;
        {
            std::lock_guard guard(state().lock);
            launcher = state().launcher;
        }
        program = programPath(launcher);
    }
    std::string text = program ? program->string() : std::string();
    // The path may have at most MAX_PATH - 1 characters, which leaves room for the terminator
    // copied below. A longer one is refused, not cut.
    if (text.empty() || text.size() >= MAX_PATH) return result(SE_ERR_NOASSOC);
    if (lpResult) std::memcpy(lpResult, text.c_str(), text.size() + 1);
    return result(42);
}
