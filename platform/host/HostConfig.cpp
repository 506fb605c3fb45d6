#include "platform/host/HostConfig.h"

#include "platform/host/StateRoot.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace kv::platform {

namespace {

std::string trim(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string configFileValue(const std::string& name)
{
    std::ifstream in(stateRoot() / "host.conf");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        if (trim(line.substr(0, eq)) == name) return trim(line.substr(eq + 1));
    }
    return {};
}

std::string valueOr(const std::string& name, const std::string& fallback)
{
    std::string v = HostConfig::value(name);
    return v.empty() ? fallback : v;
}

std::filesystem::path directory(const std::string& name, const std::filesystem::path& fallback)
{
    std::string v = HostConfig::value(name);
    std::filesystem::path dir = v.empty() ? fallback : std::filesystem::path(v);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

}  // namespace

std::string HostConfig::value(const std::string& name)
{
    std::string envName = "KV_HOST_" + name;
    if (const char* env = std::getenv(envName.c_str()); env && *env) return env;
    return configFileValue(name);
}

std::string HostConfig::computerName()
{
    char host[256] = {};
    std::string fallback = "KVHOST";
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        fallback = host;
        fallback = fallback.substr(0, fallback.find('.'));
        std::transform(fallback.begin(), fallback.end(), fallback.begin(),
            [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return valueOr("COMPUTERNAME", fallback);
}

std::string HostConfig::userName()
{
    std::string fallback = "user";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) fallback = pw->pw_name;
    return valueOr("USERNAME", fallback);
}

uint32_t HostConfig::platformId()
{
    std::string platform = value("PLATFORM");
    std::transform(platform.begin(), platform.end(), platform.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return platform == "9x" ? kPlatform9x : kPlatformNT;
}

uint32_t HostConfig::version() { return platformId() == kPlatform9x ? kVersion9x : kVersion; }

std::string HostConfig::servicePack() { return value("SERVICE_PACK"); }

std::string HostConfig::ansiCodePage() { return valueOr("ANSI_CODEPAGE", "WINDOWS-1252"); }

std::string HostConfig::productType() { return valueOr("PRODUCT_TYPE", "WinNT"); }

std::filesystem::path HostConfig::windowsDirectory() { return directory("WINDOWS_DIR", stateRoot() / "windows"); }

std::filesystem::path HostConfig::systemDirectory() { return directory("SYSTEM_DIR", windowsDirectory() / "system32"); }

std::filesystem::path HostConfig::driverDirectory()
{
    return directory("DRIVER_DIR", systemDirectory() / "spool" / "drivers" / "w32x86");
}

std::filesystem::path HostConfig::spoolDirectory()
{
    return directory("SPOOL_DIR", systemDirectory() / "spool" / "printers");
}

std::filesystem::path HostConfig::tempDirectory()
{
    std::filesystem::path dir = directory("TEMP_DIR", stateRoot() / "temp");
    // Temporary and spool files are private to the user.
    std::error_code ignored;
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ignored);
    return dir;
}

}  // namespace kv::platform
