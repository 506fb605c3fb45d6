#pragma once
#include "platform/registry/HiveFile.h"
#include "platform/text/TextConversion.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv::test {

// The content of test value `number`: `size` bytes (at least 4) that start
// with the number, little-endian, and differ from every other number's.
inline std::vector<uint8_t> numberedValue(uint32_t number, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = i < 4 ? static_cast<uint8_t>(number >> (8 * i)) : static_cast<uint8_t>(number * 31 + i);
    return bytes;
}

inline std::string numberedName(uint32_t number) { return "v" + std::to_string(number); }

// Writes a stored tree to `file` whose root holds the binary values
// numberedName(0 .. count-1), each numberedValue of `size` bytes: a store
// near its size limit made at once instead of value by value.
inline void plantNumberedHive(const std::filesystem::path& file, uint32_t count, size_t size)
{
    platform::RegistryNode root;
    for (uint32_t i = 0; i < count; ++i)
        root.values.push_back({platform::utf8ToUtf16(numberedName(i)), 3 /* REG_BINARY */, numberedValue(i, size)});
    const std::vector<uint8_t> bytes = platform::HiveFile::encode(root);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether a stored tree holds numbered value `number` at its root, with the
// content numberedValue(number, size).
inline bool holdsNumberedValue(const platform::RegistryNode& root, uint32_t number, size_t size)
{
    const platform::RegistryValue* value = root.findValue(platform::utf8ToUtf16(numberedName(number)));
    return value && value->data == numberedValue(number, size);
}

}  // namespace kv::test
