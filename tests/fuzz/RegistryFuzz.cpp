/*
 * Turns raw bytes into a registry tree or an INI file and aborts when reading back what was
 * written gives a different result. Input that does not decode as a tree is passed over, while the
 * INI body takes whatever bytes it gets.
 */
#include "tests/fuzz/RegistryFuzz.h"

#include "platform/ini/IniFile.h"
#include "platform/registry/HiveFile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kv::fuzz {

void fuzzHiveFile(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    kv::platform::RegistryNode root;
    if (kv::platform::HiveFile::decode(bytes, root) != ERROR_SUCCESS) return;
    std::vector<uint8_t> encoded = kv::platform::HiveFile::encode(root);
    kv::platform::RegistryNode again;
    // The first encoding is compared with the second, not with the input, which may hold the same
    // tree in another layout.
    if (kv::platform::HiveFile::decode(encoded, again) != ERROR_SUCCESS ||
        kv::platform::HiveFile::encode(again) != encoded)
        std::abort();
}

void fuzzIniFile(const uint8_t* data, size_t size)
{
    kv::platform::IniFile ini(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& section : ini.sectionNames()) {
        for (const std::string& key : ini.keyNames(section))
            (void)ini.value(section, key);
        (void)ini.sectionLines(section);
    }
    ini.setValue("Fuzz", "Key", "Value");
    kv::platform::IniFile reread(ini.text());
    // Lookup in another letter case must find the value, here and in the removal below.
    if (reread.value("fuzz", "key") != std::optional<std::string>("Value")) std::abort();
    reread.removeSection("FUZZ");
    if (reread.value("Fuzz", "Key")) std::abort();
}

}  // namespace kv::fuzz
