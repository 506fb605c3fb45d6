#include "platform/kvcommon/CSSystem.h"

#include "platform/host/HostConfig.h"
#include "platform/kvcommon/CSString.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

BOOL copyName(const std::string& name, char* buffer, DWORD size)
{
    if (!buffer || size == 0) return FALSE;
    CSiStrncpy(buffer, name.c_str(), size);
    return name.empty() ? FALSE : TRUE;
}

// FNV-1a over the given bytes, continuing from hash.
uint32_t fnv1a(uint32_t hash, const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        hash ^= static_cast<uint8_t>(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

size_t boundedLength(const char* text, DWORD limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

std::atomic<uint32_t> g_jobCounter {0};

}  // namespace

// The platform layer always reports the NT family.
int CSGetOSVersion()
{
    return kv::platform::HostConfig::platformId() == kv::platform::HostConfig::kPlatformNT ? kCSOsNT : kCSOs9x;
}

BOOL CSGetComputerName(char* buffer, DWORD size)
{
    return copyName(kv::platform::HostConfig::computerName(), buffer, size);
}

BOOL CSGetDefaultUserName(char* buffer, DWORD size)
{
    return copyName(kv::platform::HostConfig::userName(), buffer, size);
}

void CSGenerateJobID(char* out, const char* computer, DWORD computerLength, const char* user, DWORD userLength)
{
    if (!out) return;
    out[0] = 0;
    if (!computer || !user || computerLength == 0 || userLength == 0 || !*computer || !*user) return;
    uint32_t names = fnv1a(2166136261u, computer, boundedLength(computer, computerLength));
    names = fnv1a(names, "\\", 1);
    names = fnv1a(names, user, boundedLength(user, userLength));
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto micros = static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    std::snprintf(out, 40, "KVJOBID:%08X%08X%08X%04X", names, static_cast<uint32_t>(micros),
        static_cast<uint32_t>(getpid()), (g_jobCounter++ & 0xFFFFu));
}

namespace {

std::vector<std::string> splitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char* p = commandLine; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *p;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

LONG CSCreateProcessEx(const char* commandLine, int, DWORD waitMilliseconds, int)
{
    if (!commandLine) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) return spawned == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Reap the program when it ends so that it leaves no zombie.
            std::thread([pid] {
                int ignored = 0;
                waitpid(pid, &ignored, 0);
            }).detach();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ERROR_SUCCESS;
}

BOOL CSPathCat(char* path, const char* name)
{
    if (!path || !name) return FALSE;
    std::string joined = path;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    if (joined.size() >= MAX_PATH) return FALSE;
    CSiStrcpy(path, joined.c_str());
    return TRUE;
}

BOOL CSPathBuild(char* out, const char* path, const char* name)
{
    if (!out || !path || !name || CSiStrlen(path) >= MAX_PATH) return FALSE;
    char joined[MAX_PATH];
    CSiStrcpy(joined, path);
    if (!CSPathCat(joined, name)) return FALSE;
    CSiStrcpy(out, joined);
    return TRUE;
}
