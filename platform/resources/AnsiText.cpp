/*
 * Converts UTF-16 text to the host's narrow code page through iconv, collecting the output in
 * pieces of at most 256 bytes.
 */
#include "platform/resources/AnsiText.h"

#include "platform/host/HostConfig.h"

#include <cerrno>
#include <iconv.h>

namespace kv::platform {

std::string ansiFromWide(std::u16string_view text) {
    iconv_t cd = iconv_open(HostConfig::ansiCodePage().c_str(), "UTF-16LE");
    std::string out;
    // Without a converter for the code page only ASCII survives; each other unit becomes '?', so a
    // surrogate pair gives two.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char16_t c : text)
            out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    std::string input;
    for (char16_t c : text) {
        input += static_cast<char>(c & 0xFF);
        input += static_cast<char>(c >> 8);
    }
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        // E2BIG only means that the buffer is full: iconv has already moved in and inLeft past
        // what it converted, so the loop goes on with the buffer emptied.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or broken unit: one '?' for it, then go on.
            out += '?';
            const size_t skip = inLeft >= 2 ? 2 : inLeft;
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace kv::platform
