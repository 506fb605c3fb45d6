/*
 * Builds, compares, searches and converts text held as UTF-16 code units. Comparison and search
 * both pass units through foldWide, so they agree on what equal means under ignoreCase. Positions
 * and lengths count units, not characters, so a surrogate pair takes two. Conversions to and from
 * the ANSI code page are left to the platform text functions.
 */
#include "platform/rw/RWWString.h"

#include "platform/rw/RWThrow.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

char16_t foldWide(char16_t c, RWWString::caseCompare cmp)
{
    // Only A to Z fold; an accented capital stays distinct from its small form even under
    // ignoreCase.
    if (cmp == RWWString::ignoreCase && c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c - u'A' + u'a');
    }
    return c;
}

}  // namespace

RWWString::RWWString(const char* text, ascii_)
{
    for (const char* p = text ? text : ""; *p; ++p) {
        // The cast keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, where a signed char
        // would widen to 0xFFE9.
        m_text.push_back(static_cast<unsigned char>(*p));
    }
}

RWWString::RWWString(const char* text, multiByte_)
    : RWWString(text ? text : "", text ? std::strlen(text) : 0, multiByte)
{ }

RWWString::RWWString(const char* bytes, std::size_t length, multiByte_)
    : m_text(kv::platform::ansiToUtf16(std::string_view(bytes, length)))
{ }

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
        const char16_t a = foldWide(m_text[i], cmp);
        const char16_t b = foldWide(other.m_text[i], cmp);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    // The common part is equal, so the shorter string sorts first: "ab" comes before "abc".
    if (length() == other.length()) {
        return 0;
    }
    return length() < other.length() ? -1 : 1;
}

std::size_t RWWString::index(const RWWString& pattern, std::size_t start, caseCompare cmp) const
{
    // Subtracting after the first test avoids the wrap that start plus the pattern length could
    // suffer.
    if (start > length() || pattern.length() > length() - start) {
        return RW_NPOS;
    }
    auto equal = [cmp](char16_t a, char16_t b) { return foldWide(a, cmp) == foldWide(b, cmp); };
    auto found = std::search(m_text.begin() + static_cast<std::ptrdiff_t>(start), m_text.end(), pattern.m_text.begin(),
        pattern.m_text.end(), equal);
    // The search answers the end both for no match and for an empty pattern starting there; an
    // empty pattern counts as found at start.
    return found == m_text.end() && !pattern.isNull() ? RW_NPOS : static_cast<std::size_t>(found - m_text.begin());
}

RWWString& RWWString::replace(std::size_t pos, std::size_t count, const RWWString& text)
{
    // A position equal to the length is allowed and appends; a count running past the end is cut
    // to what is there.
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
        // Works unit by unit, so a surrogate pair gives two question marks.
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return RWCString(std::move(out));
}

RWCString RWWString::toMultiByte() const { return RWCString(kv::platform::utf16ToAnsi(m_text)); }
