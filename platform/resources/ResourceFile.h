#pragma once
// The compiled resources of one module: the file "<module file>.kvres" beside
// the module (libKVSVC.so -> libKVSVC.so.kvres), written by the resource
// compiler kvrc at build time.
//
// Layout, little-endian:
//   header   "KVRS", u16 version 1, u16 0, u32 entry count, u32 file size
//   entries  count x { u32 type, u32 name, u16 language, u16 0,
//                      u32 data offset, u32 data size }
//   then strings and data anywhere after the entries.
// A type or name below 0x10000 is an integer ID (never 0); with the top bit
// set its low 31 bits are the offset of a string (u16 count, UTF-16 units,
// upper case), which names the resource instead.
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

// A resource type or name: an integer ID, or a string when id is 0.
struct ResourceKey {
    uint16_t id = 0;
    std::u16string name;  // upper case

    bool operator==(const ResourceKey&) const = default;
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

// Reads compiled resources; nothing when any count, offset, length or key is
// out of bounds or malformed.
std::optional<std::vector<ResourceEntry>> readResourceFile(const uint8_t* data, size_t size);

// Writes entries in the layout above; names are stored as given. Empty when a
// name is longer than 65535 UTF-16 units.
std::vector<uint8_t> writeResourceFile(const std::vector<ResourceEntry>& entries);

}  // namespace kv::platform
