/*
 * Gives a byte string checked access, ordering, search, replacement and ASCII case changes.
 * Comparison and search both pass bytes through fold, so ignoreCase means the same in each, and
 * bytes from 0x80 up are left as they are.
 */
#include "platform/rw/RWCString.h"

#include "platform/rw/RWThrow.h"

#include <algorithm>

namespace {

unsigned char fold(char c, RWCString::caseCompare cmp)
{
    // Going through unsigned char makes bytes from 0x80 up sort after ASCII even where plain char
    // is signed.
    auto byte = static_cast<unsigned char>(c);
    if (cmp == RWCString::ignoreCase && byte >= 'A' && byte <= 'Z') {
        return static_cast<unsigned char>(byte - 'A' + 'a');
    }
    return byte;
}

}  // namespace

char& RWCString::operator[](std::size_t i)
{
    if (i >= m_text.size()) {
        RWThrowIndexErr(i, m_text.size());
    }
    return m_text[i];
}

char RWCString::operator[](std::size_t i) const
{
    if (i >= m_text.size()) {
        RWThrowIndexErr(i, m_text.size());
    }
    return m_text[i];
}

int RWCString::compareTo(const RWCString& other, caseCompare cmp) const
{
    const std::size_t common = std::min(length(), other.length());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = fold(m_text[i], cmp);
        const unsigned char b = fold(other.m_text[i], cmp);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    // With the common part equal, the shorter string comes first: "abc" against "abcd" gives -1.
    if (length() == other.length()) {
        return 0;
    }
    return length() < other.length() ? -1 : 1;
}

std::size_t RWCString::index(const RWCString& pattern, std::size_t start, caseCompare cmp) const
{
    // Testing start first keeps length() - start from wrapping below zero.
    if (start > length() || pattern.length() > length() - start) {
        return RW_NPOS;
    }
    auto equal = [cmp](char a, char b) { return fold(a, cmp) == fold(b, cmp); };
    auto found = std::search(m_text.begin() + static_cast<std::ptrdiff_t>(start), m_text.end(), pattern.m_text.begin(),
        pattern.m_text.end(), equal);
    // An empty pattern matches at start, even when start equals the length and the result is
    // end(); for other patterns end() means no match.
    return found == m_text.end() && !pattern.isNull() ? RW_NPOS : static_cast<std::size_t>(found - m_text.begin());
}

RWCString& RWCString::replace(std::size_t pos, std::size_t count, const RWCString& text)
{
    if (pos > length()) {
        RWThrowIndexErr(pos, length());
    }
    // A pos equal to the length appends, and std::string cuts count down to the bytes that remain.
    m_text.replace(pos, count, text.m_text);
    return *this;
}

bool RWCString::isAscii() const
{
    return std::all_of(m_text.begin(), m_text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void RWCString::toLower()
{
    for (char& c : m_text) {
        c = static_cast<char>(fold(c, ignoreCase));
    }
}

void RWCString::toUpper()
{
    for (char& c : m_text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}
