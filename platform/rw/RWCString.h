#pragma once
#include <cstddef>
#include <string>

class RWFile;
class RWSizeCounter;
class RWvistream;
class RWvostream;

// "Not found" answer of the string searches.
inline constexpr std::size_t RW_NPOS = static_cast<std::size_t>(-1);

// A narrow value string: bytes in the system's ANSI code page, no terminator
// counted in its length, embedded NULs allowed.
class RWCString {
public:
    enum caseCompare {
        exact,
        ignoreCase
    };

    RWCString() = default;
    RWCString(const char* text) : m_text(text ? text : "") { }
    RWCString(const char* bytes, std::size_t length) : m_text(bytes, length) { }
    RWCString(std::string text) : m_text(std::move(text)) { }
    RWCString(char c, std::size_t count) : m_text(count, c) { }

    std::size_t length() const { return m_text.size(); }
    bool isNull() const { return m_text.empty(); }
    const char* data() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    // Bounds-checked access; a bad index raises RWBoundsErr.
    char& operator[](std::size_t i);
    char operator[](std::size_t i) const;

    // Negative, 0 or positive, comparing bytes as unsigned; ignoreCase folds
    // ASCII letters only.
    int compareTo(const RWCString& other, caseCompare cmp = exact) const;
    // First position at or after `start` where `pattern` occurs, or RW_NPOS.
    std::size_t index(const RWCString& pattern, std::size_t start = 0, caseCompare cmp = exact) const;
    // Replaces `count` bytes at `pos` by `text`; a bad position raises
    // RWBoundsErr.
    RWCString& replace(std::size_t pos, std::size_t count, const RWCString& text);
    // True when no byte has its high bit set.
    bool isAscii() const;
    void toLower();
    void toUpper();

    RWCString& operator+=(const RWCString& other)
    {
        m_text += other.m_text;
        return *this;
    }
    RWCString& append(const char* bytes, std::size_t length)
    {
        m_text.append(bytes, length);
        return *this;
    }

    // The stored form: the length, then the characters (see the stream
    // kinds for the encodings). A restore that fails keeps the string.
    void saveOn(RWvostream& stream) const;
    void saveOn(RWFile& file) const;
    void saveOn(RWSizeCounter& counter) const;
    void restoreFrom(RWvistream& stream);
    void restoreFrom(RWFile& file);

    friend bool operator==(const RWCString&, const RWCString&) = default;
    friend auto operator<=>(const RWCString&, const RWCString&) = default;
    friend RWCString operator+(RWCString a, const RWCString& b) { return a += b; }

private:
    std::string m_text;
};
