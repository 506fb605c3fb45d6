#include "platform/kvcommon/CSSystem.h"

#include "platform/host/HostConfig.h"
#include "platform/kvcommon/CSString.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

BOOL copyName(const std::string& name, char* buffer, DWORD size) {
    if (!buffer || size == 0)
        return FALSE;
    CSiStrncpy(buffer, name.c_str(), size);
    return name.empty() ? FALSE : TRUE;
}

// FNV-1a over the given bytes, continuing from hash.
uint32_t fnv1a(uint32_t hash, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hash ^= static_cast<uint8_t>(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

size_t boundedLength(const char* text, DWORD limit) {
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

std::atomic<uint32_t> g_jobCounter{0};

}  // namespace

// The platform layer always reports the NT family.
int CSGetOSVersion() {
    return kCSOsNT;
}

BOOL CSGetComputerName(char* buffer, DWORD size) {
    return copyName(kv::platform::HostConfig::computerName(), buffer, size);
}

BOOL CSGetDefaultUserName(char* buffer, DWORD size) {
    return copyName(kv::platform::HostConfig::userName(), buffer, size);
}

void CSGenerateJobID(char* out, const char* computer, DWORD computerLength, const char* user,
                     DWORD userLength) {
    if (!out)
        return;
    out[0] = 0;
    if (!computer || !user || computerLength == 0 || userLength == 0 || !*computer || !*user)
        return;
    uint32_t names = fnv1a(2166136261u, computer, boundedLength(computer, computerLength));
    names = fnv1a(names, "\\", 1);
    names = fnv1a(names, user, boundedLength(user, userLength));
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto micros = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    std::snprintf(out, 40, "KVJOBID:%08X%08X%08X%04X", names, static_cast<uint32_t>(micros),
                  static_cast<uint32_t>(getpid()), (g_jobCounter++ & 0xFFFFu));
}
