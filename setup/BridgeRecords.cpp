/*
 * Packs driver queries into fixed little-endian records and unpacks them, and turns installer
 * texts and language identifiers into the values the modules expect. Encoding and decoding share
 * one set of offsets, so a query survives the round trip except for text cut to its field. The
 * only lasting state is a constant language table built on first use, so the functions need no
 * order of calls.
 */
#include "setup/BridgeRecords.h"

#include "platform/bytes/LittleEndian.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace kv::setup {

namespace {

// The offsets follow from the field sizes: 6 + 256 = 262 and 262 + 50 = 312. Resizing a text field
// would move everything after it, in a layout the modules also rely on.
constexpr size_t kOsCodeOffset = 0;
constexpr size_t kLanguageOffset = 4;
constexpr size_t kTextAOffset = 6;
constexpr size_t kTextBOffset = 262;
constexpr size_t kValueOffset = 312;

// Writes no NUL of its own: the field must already be zero, and its last byte is left alone. A
// 60-byte text B is stored as 49 bytes followed by the zero already there.
void putText(uint8_t* field, size_t size, const std::string& text)
{
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
}

std::string getText(const uint8_t* field, size_t size)
{
    const char* text = reinterpret_cast<const char*>(field);
    // The search stops at size - 1, so a field without a NUL still ends inside its bounds.
    return std::string(text, strnlen(text, size - 1));
}

struct LanguageGroup {
    int32_t index;
    std::vector<uint32_t> ids;
};

// Lists whole identifiers, because the primary language alone does not decide the index: 1028 is
// 1024 + 4 and has index 18, while 4 and 2052 have index 15. The indices have gaps at 7 and 19, so
// a position in the list is not an index.
const std::vector<LanguageGroup>& languageGroups()
{
    static const std::vector<LanguageGroup> groups = {
        {0, {5, 1029}},
        {1, {6, 1030}},
        {2, {19, 1043, 2067}},
        {3, {9, 1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273}},
        {4, {11, 1035}},
        {5, {12, 1036, 2060, 3084, 4108, 5132}},
        {6, {7, 1031, 2055, 3079, 4103, 5127}},
        {8, {16, 1040, 2064}},
        {9, {17, 1041}},
        {10, {18, 1042, 2066}},
        {11, {20, 1044, 2068}},
        {12, {21, 1045}},
        {13, {22, 1046, 2070}},
        {14, {25, 1049}},
        {15, {4, 2052, 3076, 4100}},
        {16,
            {10, 1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394,
                17418, 18442, 19466, 20490}},
        {17, {29, 1053, 2077}},
        {18, {1028}},
        {20, {31, 1055}},
    };
    return groups;
}

}  // namespace

DriverQueryRecord EncodeDriverQuery(const DriverQuery& query)
{
    // The zero fill is needed: putText relies on it for the NULs, and the bytes that no field
    // covers must be zero.
    DriverQueryRecord record {};
    kv::platform::StoreLittleEndian32(record.data() + kOsCodeOffset, static_cast<uint32_t>(query.osCode));
    kv::platform::StoreLittleEndian16(record.data() + kLanguageOffset, query.language);
    putText(record.data() + kTextAOffset, kQueryTextASize, query.textA);
    putText(record.data() + kTextBOffset, kQueryTextBSize, query.textB);
    kv::platform::StoreLittleEndian32(record.data() + kValueOffset, static_cast<uint32_t>(query.value));
    // The double travels as its raw 64 bits, so the store function fixes the byte order as for the
    // integers.
    kv::platform::StoreLittleEndian64(record.data() + kQueryVersionOffset, std::bit_cast<uint64_t>(query.version));
    return record;
}

// Reads bytes 0 to 327, so the record must have at least 328; the rest is not looked at.
DriverQuery DecodeDriverQuery(const uint8_t* record)
{
    DriverQuery query;
    query.osCode = static_cast<int32_t>(kv::platform::LoadLittleEndian32(record + kOsCodeOffset));
    query.language = kv::platform::LoadLittleEndian16(record + kLanguageOffset);
    query.textA = getText(record + kTextAOffset, kQueryTextASize);
    query.textB = getText(record + kTextBOffset, kQueryTextBSize);
    query.value = static_cast<int32_t>(kv::platform::LoadLittleEndian32(record + kValueOffset));
    query.version = std::bit_cast<double>(kv::platform::LoadLittleEndian64(record + kQueryVersionOffset));
    return query;
}

int32_t OsCodeFromName(const char* systemName)
{
    if (!systemName) return 0;
    if (SameName(systemName, "WINNT4")) return 1;
    if (SameName(systemName, "WIN2000")) return 4;
    if (SameName(systemName, "WIN9x")) return 3;
    return 0;
}

int32_t LanguageIndexFromLangId(uint32_t languageId)
{
    // 1031 is found in the group with index 6; 1037 is in no group and falls through to 21.
    for (const LanguageGroup& group : languageGroups())
        if (std::find(group.ids.begin(), group.ids.end(), languageId) != group.ids.end()) return group.index;
    return 21;
}

std::vector<std::string> SplitCommaList(std::string_view list, size_t maxItems)
{
    std::vector<std::string> items;
    // The limit is tested before the search, so maxItems 0 gives an empty result. "a,,b," gives
    // "a", "" and "b"; "a,b" gives just "a".
    for (size_t comma; items.size() < maxItems && (comma = list.find(',')) != std::string_view::npos;) {
        items.emplace_back(list.substr(0, comma));
        list.remove_prefix(comma + 1);
    }
    return items;
}

// Reading stops at the first character that does not fit a number: "5.2.1" gives 5.2, and text
// that does not start with a number gives 0.
double VersionFromText(const char* text) { return text ? std::strtod(text, nullptr) : 0; }

}  // namespace kv::setup
