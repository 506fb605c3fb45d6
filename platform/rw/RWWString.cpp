#include "platform/rw/RWWString.h"

#include "platform/host/HostConfig.h"
#include "platform/rw/RWThrow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

char16_t fold(char16_t c, RWWString::caseCompare cmp)
{
    if (cmp == RWWString::ignoreCase && c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c - u'A' + u'a');
    }
    return c;
}

// One iconv conversion descriptor for the life of a call.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as it can; stops at the first unconvertible or
    // incomplete input and answers how many input bytes were consumed.
    size_t convert(const char* in, size_t inLength, std::string& out)
    {
        char buffer[256];
        char* src = const_cast<char*>(in);
        size_t srcLeft = inLength;
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t result = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (result == static_cast<size_t>(-1) && errno != E2BIG) {
                break;
            }
        }
        return inLength - srcLeft;
    }

private:
    iconv_t m_cd;
};

std::string ansiCodePage()
{
    return kv::platform::HostConfig::ansiCodePage();
}

}  // namespace

RWWString::RWWString(const char* text, ascii_)
{
    for (const char* p = text ? text : ""; *p; ++p) {
        m_text.push_back(static_cast<unsigned char>(*p));
    }
}

RWWString::RWWString(const char* text, multiByte_)
    : RWWString(text ? text : "", text ? std::strlen(text) : 0, multiByte)
{
}

RWWString::RWWString(const char* bytes, std::size_t length, multiByte_)
{
    Converter converter("UTF-16LE", ansiCodePage());
    std::string utf16;
    std::size_t done = 0;
    while (done < length) {
        if (converter.ok()) {
            done += converter.convert(bytes + done, length - done, utf16);
        }
        if (done < length) {
            // A byte the code page leaves undefined keeps its own value, as
            // the system's conversion does.
            const auto byte = static_cast<unsigned char>(bytes[done++]);
            utf16.push_back(static_cast<char>(byte));
            utf16.push_back('\0');
        }
    }
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        m_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                               static_cast<unsigned char>(utf16[i + 1]) << 8));
    }
}

char16_t& RWWString::operator[](std::size_t i)
{
    if (i >= m_text.size()) {
        RWThrowIndexErr(i, m_text.size());
    }
    return m_text[i];
}

char16_t RWWString::operator[](std::size_t i) const
{
    if (i >= m_text.size()) {
        RWThrowIndexErr(i, m_text.size());
    }
    return m_text[i];
}

int RWWString::compareTo(const RWWString& other, caseCompare cmp) const
{
    const std::size_t common = std::min(length(), other.length());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = fold(m_text[i], cmp);
        const char16_t b = fold(other.m_text[i], cmp);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (length() == other.length()) {
        return 0;
    }
    return length() < other.length() ? -1 : 1;
}

std::size_t RWWString::index(const RWWString& pattern, std::size_t start, caseCompare cmp) const
{
    if (start > length() || pattern.length() > length() - start) {
        return RW_NPOS;
    }
    auto equal = [cmp](char16_t a, char16_t b) { return fold(a, cmp) == fold(b, cmp); };
    auto found = std::search(m_text.begin() + static_cast<std::ptrdiff_t>(start), m_text.end(),
                             pattern.m_text.begin(), pattern.m_text.end(), equal);
    return found == m_text.end() && !pattern.isNull() ? RW_NPOS
                                                     : static_cast<std::size_t>(found - m_text.begin());
}

RWWString& RWWString::replace(std::size_t pos, std::size_t count, const RWWString& text)
{
    if (pos > length()) {
        RWThrowIndexErr(pos, length());
    }
    m_text.replace(pos, count, text.m_text);
    return *this;
}

bool RWWString::isAscii() const
{
    return std::all_of(m_text.begin(), m_text.end(), [](char16_t c) { return c < 0x80; });
}

RWCString RWWString::toAscii() const
{
    std::string out;
    out.reserve(m_text.size());
    for (char16_t c : m_text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return RWCString(std::move(out));
}

RWCString RWWString::toMultiByte() const
{
    std::string utf16;
    utf16.reserve(m_text.size() * 2);
    for (char16_t c : m_text) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    Converter converter(ansiCodePage(), "UTF-16LE");
    std::string out;
    std::size_t done = 0;
    while (done < utf16.size()) {
        if (converter.ok()) {
            done += converter.convert(utf16.data() + done, utf16.size() - done, out);
        }
        if (done < utf16.size()) {
            // A character the code page cannot hold, or half a surrogate
            // pair: one '?' per code unit skipped.
            out.push_back('?');
            done += 2;
        }
    }
    return RWCString(std::move(out));
}
