#include "platform/host/HostConfig.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/ReadScope.h"
#include "platform/host/StateRoot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv::platform {

namespace {

std::string trimmed(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

constexpr size_t kMaxConfigBytes = 64 * 1024;

// The configuration file's NAME=value lines, read once per file and kept
// until HostConfig::reload. A file past kMaxConfigBytes is not read.
struct ConfigCache {
    std::mutex mutex;
    std::filesystem::path root;  // the state root the file was read under
    bool loaded = false;
    std::map<std::string, std::string> values;
};

ConfigCache& configCache()
{
    static ConfigCache cache;
    return cache;
}

std::string configFileValue(const std::string& name)
{
    const std::filesystem::path root = stateRoot();
    ConfigCache& cache = configCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.loaded || cache.root.native() != root.native()) {
        cache.values.clear();
        std::istringstream in(readWholeFile(root / "host.conf", kMaxConfigBytes).value_or(std::string()));
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos || line[0] == '#') continue;
            cache.values.emplace(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
        }
        cache.root = root;
        cache.loaded = true;
    }
    auto it = cache.values.find(name);
    return it == cache.values.end() ? std::string() : it->second;
}

std::string valueOr(const std::string& name, const std::string& fallback)
{
    std::string v = HostConfig::value(name);
    return v.empty() ? fallback : v;
}

// The directory a setting names, else `fallback`, created when missing. A
// private one is made 0700 when it is created here; one that exists already
// (a shared folder a setting names, or a link) keeps its mode.
std::filesystem::path directory(const std::string& name, const std::filesystem::path& fallback, bool privateToUser)
{
    std::string v = HostConfig::value(name);
    std::filesystem::path dir = v.empty() ? fallback : std::filesystem::path(v);
    std::error_code ignored;
    // Asked for on every spooler call that names a job's file.
    if (ReadScope::directoryKnown(dir)) return dir;
    bool there = false;
    if (privateToUser) {
        there = createPrivateDirectory(dir);
    } else {
        // Looked at first: it is there but on a fresh machine.
        there = std::filesystem::is_directory(dir, ignored);
        if (!there) {
            std::filesystem::create_directories(dir, ignored);
            there = std::filesystem::is_directory(dir, ignored);
        }
    }
    if (there) ReadScope::directoryMade(dir);
    return dir;
}

// The directories this process made or found, by path, that the callers
// who make files in them take as there until a file cannot be made for want
// of one (see HostConfig::rememberedSpoolDirectory).
struct RememberedDirectories {
    std::mutex mutex;
    std::vector<std::filesystem::path> made;

    bool known(const std::filesystem::path& dir)
    {
        std::lock_guard guard(mutex);
        return std::find(made.begin(), made.end(), dir) != made.end();
    }
    void remember(const std::filesystem::path& dir)
    {
        std::lock_guard guard(mutex);
        if (std::find(made.begin(), made.end(), dir) == made.end()) made.push_back(dir);
    }
    void forget(const std::filesystem::path& dir)
    {
        std::lock_guard guard(mutex);
        std::erase(made, dir);
    }
};

RememberedDirectories& rememberedDirectories()
{
    // Never destroyed: a job started from another static object's
    // destructor at exit still finds it.
    static auto* directories = new RememberedDirectories;
    return *directories;
}

// The directory a setting names, else `fallback`, as a path only.
std::filesystem::path configuredPath(const std::string& name, const std::filesystem::path& fallback)
{
    std::string v = HostConfig::value(name);
    return v.empty() ? fallback : std::filesystem::path(v);
}

std::filesystem::path windowsPath() { return configuredPath("WINDOWS_DIR", stateRoot() / "windows"); }
std::filesystem::path systemPath() { return configuredPath("SYSTEM_DIR", windowsPath() / "system32"); }
std::filesystem::path spoolPath()
{
    // Named by every job's start: joined anew only when a value it comes
    // from has changed since this thread last joined it.
    struct Joined {
        std::string root, windows, system, spool;
        std::filesystem::path path;
    };
    thread_local std::optional<Joined> joined;
    Joined now {stateRoot().native(), HostConfig::value("WINDOWS_DIR"), HostConfig::value("SYSTEM_DIR"),
        HostConfig::value("SPOOL_DIR"), {}};
    if (joined && joined->root == now.root && joined->windows == now.windows && joined->system == now.system &&
        joined->spool == now.spool)
        return joined->path;
    now.path = configuredPath("SPOOL_DIR", systemPath() / "spool" / "printers");
    joined = std::move(now);
    return joined->path;
}

}  // namespace

void HostConfig::reload()
{
    ConfigCache& cache = configCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.loaded = false;
    cache.values.clear();
}

std::string HostConfig::value(const std::string& name)
{
    // The variable's name is made on the stack: values are asked for on
    // every job's start.
    constexpr std::string_view kPrefix = "KV_HOST_";
    std::array<char, 64> envName;
    const char* env = nullptr;
    if (kPrefix.size() + name.size() < envName.size()) {
        std::memcpy(envName.data(), kPrefix.data(), kPrefix.size());
        std::memcpy(envName.data() + kPrefix.size(), name.c_str(), name.size() + 1);
        env = std::getenv(envName.data());
    } else {
        env = std::getenv((std::string(kPrefix) + name).c_str());
    }
    if (env && *env) return env;
    return configFileValue(name);
}

std::optional<uint32_t> HostConfig::milliseconds(const std::string& name)
{
    constexpr size_t kMostDigits = 6;
    const std::string text = value(name);
    if (text.empty() || text.size() > kMostDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text));
}

std::string HostConfig::computerName()
{
    // The machine's own name is asked of the system once a process: each
    // spooled job names its machine.
    static const std::string fallback = [] {
        char host[256] = {};
        std::string name = "KVHOST";
        if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
            name = host;
            name = name.substr(0, name.find('.'));
            std::transform(name.begin(), name.end(), name.begin(),
                [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
        return name;
    }();
    return valueOr("COMPUTERNAME", fallback);
}

std::string HostConfig::userName()
{
    // The account's name looked up once for each user ID the process runs
    // as: each spooled job names its user, and the look-up reads the
    // account files.
    static std::mutex mutex;
    static std::optional<std::pair<uid_t, std::string>> known;
    const uid_t uid = getuid();
    std::string fallback;
    {
        std::lock_guard guard(mutex);
        if (!known || known->first != uid) {
            std::string name = "user";
            if (const passwd* pw = getpwuid(uid); pw && pw->pw_name) name = pw->pw_name;
            known.emplace(uid, std::move(name));
        }
        fallback = known->second;
    }
    return valueOr("USERNAME", fallback);
}

bool HostConfig::isAdministrator()
{
    std::string setting = value("ADMINISTRATOR");
    std::transform(setting.begin(), setting.end(), setting.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (setting == "1" || setting == "yes") return true;
    if (setting == "0" || setting == "no") return false;
    return geteuid() == 0;
}

uint32_t HostConfig::platformId()
{
    std::string platform = value("PLATFORM");
    std::transform(platform.begin(), platform.end(), platform.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (platform == "win32s") return kPlatformWin32s;
    return platform == "9x" ? kPlatform9x : kPlatformNT;
}

uint32_t HostConfig::version() { return platformId() == kPlatform9x ? kVersion9x : kVersion; }

std::string HostConfig::servicePack() { return value("SERVICE_PACK"); }

std::string HostConfig::ansiCodePage() { return valueOr("ANSI_CODEPAGE", "WINDOWS-1252"); }

std::string HostConfig::productType() { return valueOr("PRODUCT_TYPE", "WinNT"); }

std::filesystem::path HostConfig::windowsDirectory()
{
    return directory("WINDOWS_DIR", stateRoot() / "windows", false);
}

std::filesystem::path HostConfig::systemDirectory()
{
    return directory("SYSTEM_DIR", windowsDirectory() / "system32", false);
}

std::filesystem::path HostConfig::driverDirectory()
{
    return directory("DRIVER_DIR", systemDirectory() / "spool" / "drivers" / "w32x86", false);
}

// Spooled jobs name their documents and users, so the folder is private.
std::filesystem::path HostConfig::spoolDirectory()
{
    return directory("SPOOL_DIR", systemDirectory() / "spool" / "printers", true);
}

std::filesystem::path HostConfig::rememberedSpoolDirectory()
{
    const std::filesystem::path dir = spoolPath();
    if (rememberedDirectories().known(dir)) return dir;
    // Made as spoolDirectory() makes it, the folders leading to it included.
    if (spoolDirectory() == dir && std::filesystem::is_directory(dir)) rememberedDirectories().remember(dir);
    return dir;
}

void HostConfig::forgetDirectory(const std::filesystem::path& dir) { rememberedDirectories().forget(dir); }

std::filesystem::path HostConfig::tempDirectory() { return directory("TEMP_DIR", stateRoot() / "temp", true); }

}  // namespace kv::platform
