#include "platform/text/TextConversion.h"

#include "platform/host/HostConfig.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <memory>
#include <utility>

namespace kv::platform {

namespace {

// One iconv conversion. Input and output are byte strings; `unitSize` is the
// width of one source character unit (1 for narrow text, 2 for UTF-16LE), so
// that an unconvertible character is skipped whole.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) { }
    ~Converter()
    {
        if (valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Appends the converted bytes to `out`; `replacement` goes out for each
    // unconvertible input unit. Answers false when any unit was replaced.
    bool convert(std::string_view in, size_t unitSize, std::string_view replacement, std::string& out)
    {
        bool exact = true;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each text
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            int error = errno;
            out.append(buffer, sizeof buffer - dstLeft);
            if (rc != static_cast<size_t>(-1)) continue;
            if (error == E2BIG) continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one unit.
            exact = false;
            size_t skip = std::min(unitSize, srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        return exact;
    }

private:
    iconv_t m_cd;
};

// Opening a conversion is costly; each thread keeps the ones it has used.
Converter& converter(const char* to, const char* from)
{
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> converters;
    auto& slot = converters[{to, from}];
    if (!slot) slot = std::make_unique<Converter>(to, from);
    return *slot;
}

constexpr std::string_view kWideReplacement("\xFD\xFF", 2);  // U+FFFD, little-endian

std::string utf16Bytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string utf16FromBytes(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
}

locale_t caseLocale()
{
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

}  // namespace

bool toUtf16(std::string_view text, const char* charset, std::u16string& out)
{
    Converter& c = converter("UTF-16LE", charset);
    std::string bytes;
    bool exact = c.valid() && c.convert(text, 1, kWideReplacement, bytes);
    out = utf16FromBytes(bytes);
    return exact;
}

bool fromUtf16(std::u16string_view text, const char* charset, std::string& out, std::string_view replacement)
{
    Converter& c = converter(charset, "UTF-16LE");
    out.clear();
    return c.valid() && c.convert(utf16Bytes(text), 2, replacement, out);
}

namespace {

std::u16string lossyToUtf16(std::string_view text, const char* charset)
{
    std::u16string out;
    (void)toUtf16(text, charset, out);
    return out;
}

std::string lossyFromUtf16(std::u16string_view text, const char* charset)
{
    std::string out;
    (void)fromUtf16(text, charset, out);
    return out;
}

}  // namespace

std::u16string ansiToUtf16(std::string_view text) { return lossyToUtf16(text, HostConfig::ansiCodePage().c_str()); }

std::string utf16ToAnsi(std::u16string_view text) { return lossyFromUtf16(text, HostConfig::ansiCodePage().c_str()); }

// Text of ASCII alone, the usual case for names, keys and paths, is the same
// code units in both forms: it is widened or narrowed without a converter.
std::u16string utf8ToUtf16(std::string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return lossyToUtf16(text, "UTF-8");
    return std::u16string(text.begin(), text.end());
}

std::string utf16ToUtf8(std::u16string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; }))
        return lossyFromUtf16(text, "UTF-8");
    return std::string(text.begin(), text.end());
}

char16_t foldCase(char16_t c)
{
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 'a' + 'A') : c;
    if (c >= 0xD800 && c <= 0xDFFF)  // surrogate halves compare as they are
        return c;
    locale_t locale = caseLocale();
    if (!locale) return c;
    wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

std::u16string foldCase(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = foldCase(c);
    return folded;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) { return compareIgnoreCase(a, b) == 0; }

int compareIgnoreCase(std::u16string_view a, std::u16string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = foldCase(a[i]), y = foldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace kv::platform
