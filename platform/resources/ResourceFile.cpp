/*
 * Parses and builds the compiled resource format. Reading checks the header, then walks the
 * fixed-size entries, resolving their keys against the whole file and copying their data, so the
 * result does not refer to the input buffer; one bad field rejects everything. Writing fills the
 * entry table and the tail of strings and data side by side, because entries hold file offsets
 * into the tail, and joins both behind the header at the end.
 */
#include "platform/resources/ResourceFile.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <cstring>

namespace kv::platform {
namespace {

constexpr char kMagic[4] = {'K', 'V', 'R', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 20;
constexpr uint32_t kStringFlag = 0x80000000u;

// Resolves the raw type or name field of an entry. Without the flag it must be 1 to 0xFFFF; with
// it, the other bits are an offset from the start of the file. An empty string is refused, since
// an empty name is what marks a key as an ID.
bool readKey(const uint8_t* data, size_t size, uint32_t raw, ResourceKey& key)
{
    if (!(raw & kStringFlag)) {
        if (raw == 0 || raw > 0xFFFF) return false;
        key.id = static_cast<uint16_t>(raw);
        return true;
    }
    const size_t offset = raw & ~kStringFlag;
    if (offset >= size) return false;
    ByteReader reader({data + offset, size - offset});
    return reader.readText16(key.name) && !key.name.empty();
}

}  // namespace

std::optional<std::vector<ResourceEntry>> readResourceFile(const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return std::nullopt;
    ByteReader header({data + 4, size - 4});
    uint16_t version = 0, reserved = 0;
    uint32_t count = 0, total = 0;
    if (!header.readU16(version) || !header.readU16(reserved) || !header.readU32(count) || !header.readU32(total))
        return std::nullopt;
    // Dividing avoids a product that a huge count could overflow, and bounds the allocation below:
    // a file of 56 bytes has room for (56 - 16) / 20 = 2 entries.
    if (version != kVersion || total != size || count > (size - kHeaderSize) / kEntrySize) return std::nullopt;
    std::vector<ResourceEntry> entries(count);
    ByteReader reader({data + kHeaderSize, count * kEntrySize});
    for (auto& entry : entries) {
        uint32_t type = 0, name = 0, offset = 0, length = 0;
        uint16_t language = 0, pad = 0;
        if (!reader.readU32(type) || !reader.readU32(name) || !reader.readU16(language) || !reader.readU16(pad) ||
            !reader.readU32(offset) || !reader.readU32(length))
            return std::nullopt;
        // offset is tested first so that size - offset cannot wrap; adding offset and length
        // instead could overflow 32 bits.
        if (offset > size || length > size - offset || !readKey(data, size, type, entry.type) ||
            !readKey(data, size, name, entry.name))
            return std::nullopt;
        entry.language = language;
        entry.data.assign(data + offset, data + offset + length);
    }
    return entries;
}

std::vector<uint8_t> writeResourceFile(const std::vector<ResourceEntry>& entries)
{
    std::vector<uint8_t> tailBytes;  // strings and data, placed after the entries
    ByteWriter tail(tailBytes);
    // Depends on the entry count alone, so offsets are final while the tail still grows: 2 entries
    // put it at 56. Header and entry sizes are multiples of 4, so aligning within the tail also
    // aligns within the file.
    const size_t tailStart = kHeaderSize + entries.size() * kEntrySize;
    auto padTo4 = [&] { tail.skip((4 - tailBytes.size() % 4) % 4); };
    // Appends a named key's string to the tail and answers its flagged offset, such as 0x80000038
    // for offset 56; an ID is answered as it is.
    auto keyValue = [&](const ResourceKey& key) -> uint32_t {
        if (key.name.empty()) return key.id;
        const uint32_t offset = static_cast<uint32_t>(tailStart + tailBytes.size());
        if (tail.writeText16(key.name)) padTo4();
        return offset | kStringFlag;
    };
    std::vector<uint8_t> tableBytes;
    ByteWriter table(tableBytes);
    for (const auto& entry : entries) {
        table.writeU32(keyValue(entry.type));
        table.writeU32(keyValue(entry.name));
        table.writeU16(entry.language);
        table.writeU16(0);
        // Taken after both keys have put their strings in the tail and before the data is
        // appended, so it is where the data will start.
        table.writeU32(static_cast<uint32_t>(tailStart + tailBytes.size()));
        table.writeU32(static_cast<uint32_t>(entry.data.size()));
        tail.writeBytes(entry.data.data(), entry.data.size());
        padTo4();
    }
    // A name too long for its count leaves the file unwritten.
    if (tail.failed()) return {};
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.writeBytes(kMagic, 4);
    out.writeU16(kVersion);
    out.writeU16(0);
    out.writeU32(static_cast<uint32_t>(entries.size()));
    out.writeU32(static_cast<uint32_t>(tailStart + tailBytes.size()));
    out.writeBytes(tableBytes.data(), tableBytes.size());
    out.writeBytes(tailBytes.data(), tailBytes.size());
    return bytes;
}

}  // namespace kv::platform
