#pragma once
#include "platform/bytes/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Small printer font metrics and cartridge files, as the font installer's
// tests, tools tests and fuzz seeds write them.
namespace kv::test {

// A fixed-pitch font metrics file: header, extension, driver information,
// then the selection string with what follows it, the face and device names.
inline std::string pfmBytes(const std::string& selection, uint8_t characterSet, const std::string& after = "",
    const std::string& face = "Fixture Roman")
{
    constexpr uint32_t extension = 117, driverInfo = 147, selectionAt = 159;
    const uint32_t faceAt = selectionAt + static_cast<uint32_t>(selection.size() + 1 + after.size());
    const uint32_t deviceAt = faceAt + static_cast<uint32_t>(face.size() + 1);
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter out(bytes);
    out.skip(80);
    out.writeU8(1);  // italic
    out.skip(2);
    out.writeU16(700);  // weight
    out.writeU8(characterSet);
    out.skip(2);
    out.writeU16(42);   // pixel height
    out.writeU8(0x30);  // fixed pitch
    out.skip(4);
    out.writeU8(32);
    out.writeU8(255);
    out.skip(4);
    out.writeU32(deviceAt);
    out.writeU32(faceAt);
    out.skip(extension - 109 + 22);
    out.writeU32(driverInfo);
    out.skip(driverInfo - (extension + 26) + 8);
    out.writeU32(selectionAt);
    out.writeBytes(selection.c_str(), selection.size() + 1);
    out.writeBytes(after.data(), after.size());
    out.writeBytes(face.c_str(), face.size() + 1);
    out.writeBytes("PCL", 4);
    return std::string(bytes.begin(), bytes.end());
}

// A cartridge of the records, named "Office Cartridge".
inline std::string pcmBytes(const std::vector<std::string>& records, uint32_t endCut = 0)
{
    const std::string name = "Office Cartridge";
    std::string body;
    for (const std::string& record : records)
        body += record;
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter out(bytes);
    const uint32_t first = 16 + static_cast<uint32_t>(name.size() + 1);
    out.writeU32(0);
    out.writeU32(first + static_cast<uint32_t>(body.size()) - endCut);
    out.writeU32(16);
    out.writeU32(first);
    out.writeBytes(name.c_str(), name.size() + 1);
    out.writeBytes(body.data(), body.size());
    return std::string(bytes.begin(), bytes.end());
}

// A record: the font metrics with its size in its field at offset 2.
inline std::string pfmRecord(std::string pfm)
{
    const uint32_t size = static_cast<uint32_t>(pfm.size());
    for (int b = 0; b < 4; ++b)
        pfm[2 + b] = static_cast<char>(size >> (8 * b));
    return pfm;
}

}  // namespace kv::test
