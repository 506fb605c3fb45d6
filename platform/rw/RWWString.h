#pragma once
#include "platform/rw/RWCString.h"

#include <cstddef>
#include <string>

class RWFile;
class RWSizeCounter;
class RWvistream;
class RWvostream;

// A wide value string of UTF-16 code units.
class RWWString {
public:
    enum caseCompare {
        exact,
        ignoreCase
    };
    // How narrow text given to a constructor is widened: each byte as one
    // character, or converted from the ANSI code page.
    enum ascii_ {
        ascii
    };
    enum multiByte_ {
        multiByte
    };

    RWWString() = default;
    RWWString(const char16_t* text) : m_text(text ? text : u"") { }
    RWWString(const char16_t* units, std::size_t length) : m_text(units, length) { }
    RWWString(std::u16string text) : m_text(std::move(text)) { }
    RWWString(const char* text, ascii_);
    RWWString(const char* text, multiByte_);
    RWWString(const char* bytes, std::size_t length, multiByte_);

    std::size_t length() const { return m_text.size(); }
    bool isNull() const { return m_text.empty(); }
    const char16_t* data() const { return m_text.c_str(); }
    const std::u16string& str() const { return m_text; }

    // Bounds-checked access; a bad index raises RWBoundsErr.
    char16_t& operator[](std::size_t i);
    char16_t operator[](std::size_t i) const;

    // Negative, 0 or positive by code unit; ignoreCase folds ASCII letters.
    int compareTo(const RWWString& other, caseCompare cmp = exact) const;
    std::size_t index(const RWWString& pattern, std::size_t start = 0, caseCompare cmp = exact) const;
    RWWString& replace(std::size_t pos, std::size_t count, const RWWString& text);
    // True when every character is below 0x80.
    bool isAscii() const;
    // One byte per character: ASCII characters as they are, others as '?'.
    RWCString toAscii() const;
    // The text in the ANSI code page; characters it cannot hold become '?'.
    RWCString toMultiByte() const;

    RWWString& operator+=(const RWWString& other)
    {
        m_text += other.m_text;
        return *this;
    }

    // The stored form: the length, then the characters (see the stream
    // kinds for the encodings). A restore that fails keeps the string.
    void saveOn(RWvostream& stream) const;
    void saveOn(RWFile& file) const;
    void saveOn(RWSizeCounter& counter) const;
    void restoreFrom(RWvistream& stream);
    void restoreFrom(RWFile& file);

    friend bool operator==(const RWWString&, const RWWString&) = default;
    friend auto operator<=>(const RWWString&, const RWWString&) = default;
    friend RWWString operator+(RWWString a, const RWWString& b) { return a += b; }

private:
    std::u16string m_text;
};
