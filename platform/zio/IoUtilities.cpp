// KVZIOLIB: the I/O utilities library's entries and its registry objects.
#include "platform/zio/IoUtilities.h"

#include "platform/registry/Registry.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* kIoUtilitiesKey = "SOFTWARE\\Korvane\\IO Utilities";

std::atomic<DWORD> g_starts {0};

// A key name part that names exactly one key.
std::string keyPart(const char* name)
{
    // "A\B" becomes "A_B", so it shares a key with a port or model really named "A_B".
    std::string part = name;
    for (char& c : part)
        if (c == '\\') c = '_';
    return part;
}

// Holds only the key's path and opens the registry afresh in each call, so no handle stays open
// between calls.
class PortRegistry final : public CKVIORegistry {
public:
    explicit PortRegistry(std::string key) : m_key(std::move(key)) { }

    BOOL ReadDWord(const char* name, DWORD* value) override
    {
        if (!name || !value) return FALSE;
        HKEY key = nullptr;
        // A key that cannot be opened counts as an absent value: the answer is TRUE and the
        // caller's default stands.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return TRUE;
        DWORD type = 0, stored = 0, size = sizeof stored;
        // The data lands in a local first, so a value of another type or size cannot overwrite the
        // default in *value.
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof stored)
            *value = stored;
        RegCloseKey(key);
        return TRUE;
    }

    BOOL WriteDWord(const char* name, DWORD value) override
    {
        if (!name) return FALSE;
        HKEY key = nullptr;
        // Opens the key or creates it when absent, so a port or model gets its key on the first
        // write; reading creates none.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return FALSE;
        LONG result = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? TRUE : FALSE;
    }

private:
    std::string m_key;
};

// One object per key, owned here for the life of the library.
CKVIORegistry* registryFor(const std::string& key)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<PortRegistry>> objects;
    // Held across lookup and creation, so two threads asking for the same key get the same object.
    std::lock_guard guard(lock);
    // A new key gets an empty pointer here, which the next line fills; later calls find the object
    // and return the same address.
    auto& object = objects[key];
    if (!object) object = std::make_unique<PortRegistry>(key);
    return object.get();
}

}  // namespace

// The entries are exported undecorated; GetProcAddress finds each by its
// decorated name as well ("_KVIoUtilities@0" finds KVIoUtilities).
extern "C" __attribute__((visibility("default"))) BOOL KVIoUtilities()
{
    ++g_starts;
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) CKVIORegistry* KVIORegistry(const char* port, DWORD reserved)
{
    // An empty name is refused like a null one, since it would leave a path ending in a backslash.
    if (!port || !*port || reserved != 0) return nullptr;
    return registryFor(std::string(kIoUtilitiesKey) + "\\" + keyPart(port));
}

extern "C" __attribute__((visibility("default"))) CKVIORegistry* KVIORegistryModel(const char* port, const char* model)
{
    if (!port || !*port || !model || !*model) return nullptr;
    // Port "LPT1" with model "X\Y" gives the base key followed by "\LPT1\X_Y"; the separators are
    // added after the parts are cleaned, so they stay.
    return registryFor(std::string(kIoUtilitiesKey) + "\\" + keyPart(port) + "\\" + keyPart(model));
}

extern "C" __attribute__((visibility("default"))) DWORD KVIoUtilitiesStarts() { return g_starts; }
