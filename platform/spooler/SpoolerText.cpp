/*
 * Converts text through one iconv loop that works on raw bytes, and compares names by folding
 * single code units. UTF-16 input is first laid out low byte first by toBytes, and UTF-16 output
 * is rebuilt by fromBytes. Nothing reports an error: callers see '?' or an empty string.
 */
#include "platform/spooler/SpoolerText.h"

#include "platform/host/HostConfig.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace kv::platform::spooler {

namespace {

// Converts whole buffers; unconvertible input units are skipped and '?' is
// written in their place. `unit` is the width of one input code unit.
std::string convert(const std::string& to, const char* from, const char* data, size_t size, size_t unit) {
    iconv_t cd = iconv_open(to.c_str(), from);
    // An unknown encoding name ends here, so the caller gets the same empty string as for empty
    // input.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    std::vector<char> chunk(4 * size + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk.data(), outPtr);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            size_t skip = std::min(unit, inLeft);
            in += skip;
            inLeft -= skip;
            // Converted too, since UTF-16LE output needs two bytes, 3F 00.
            std::string question = convert(to, "ASCII", "?", 1, 1);
            out += question;
        }
    }
    iconv_close(cd);
    return out;
}

std::u16string fromBytes(const std::string& bytes) {
    // An odd last byte is dropped.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

std::string toBytes(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

char16_t fold(char16_t c) {
    // 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, and 0xFF stays because its
    // capital lies outside Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

}  // namespace

std::string toAnsi(std::u16string_view text) {
    std::string bytes = toBytes(text);
    return convert(HostConfig::ansiCodePage(), "UTF-16LE", bytes.data(), bytes.size(), 2);
}

std::u16string fromAnsi(std::string_view text) {
    return fromBytes(convert("UTF-16LE", HostConfig::ansiCodePage().c_str(), text.data(), text.size(), 1));
}

std::string toUtf8(std::u16string_view text) {
    std::string bytes = toBytes(text);
    return convert("UTF-8", "UTF-16LE", bytes.data(), bytes.size(), 2);
}

std::u16string fromUtf8(std::string_view text) {
    return fromBytes(convert("UTF-16LE", "UTF-8", text.data(), text.size(), 1));
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

}  // namespace kv::platform::spooler
