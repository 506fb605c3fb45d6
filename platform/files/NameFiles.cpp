/*
 * Maps any byte string to a single path component: a small ASCII set passes through and the rest
 * is escaped, so "a/b" becomes "a%2Fb".
 */
#include "platform/files/NameFiles.h"

#include <cstdint>

namespace kv::platform {

namespace {

constexpr size_t kMaxFileNameBytes = 200;
constexpr size_t kHashSuffixBytes = 17;  // '~' and 16 hex digits

// '.', '%' and '~' must stay out of this set: a kept '.' would let "." and ".." through, and the
// other two mark an escape and a shortened name.
bool keptAsIs(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string fileNameOfName(std::string_view utf8Name)
{
    static const char kUpperHex[] = "0123456789ABCDEF";
    static const char kLowerHex[] = "0123456789abcdef";
    std::string name;
    for (unsigned char c : utf8Name) {
        if (keptAsIs(c)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kUpperHex[c >> 4];
            name += kUpperHex[c & 15];
        }
    }
    if (name.empty()) return "%";  // the empty name: no other name escapes to a lone '%'
    if (name.size() > kMaxFileNameBytes) {
        uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
        for (unsigned char c : utf8Name)
            hash = (hash ^ c) * 0x100000001b3ull;
        // The cut at 200 - 17 = 183 bytes may split a %XX, so a shortened name cannot be decoded
        // back.
        name.resize(kMaxFileNameBytes - kHashSuffixBytes);
        name += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            name += kLowerHex[(hash >> shift) & 15];
    }
    return name;
}

}  // namespace kv::platform
