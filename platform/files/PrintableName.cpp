#include "platform/files/PrintableName.h"

namespace kv::platform {

namespace {

void appendHex(std::string& out, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a surrogate,
// a sequence cut short).
size_t sequenceLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string printableName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHex(out, byte);
        } else if (byte < 0x80) {
            out += name[i];
        } else if (const size_t length = sequenceLength(name, i)) {
            // The C1 controls (U+0080 to U+009F) act on a terminal as their
            // 7-bit escape forms do.
            const bool control = byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
            for (size_t k = 0; k < length; ++k) {
                if (control)
                    appendHex(out, static_cast<unsigned char>(name[i + k]));
                else
                    out += name[i + k];
            }
            i += length;
            continue;
        } else {
            appendHex(out, byte);
        }
        ++i;
    }
    return out;
}

}  // namespace kv::platform
