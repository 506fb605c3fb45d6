#pragma once
#include "platform/rw/RWvostream.h"

// The portable output stream: ASCII text. Numbers are decimal lines; characters
// and narrow-string bytes are escaped and broken into lines of at most 80
// columns. Escaping uses the "C" classification whatever the process locale.
class RWpostream final : public RWvostream {
public:
    explicit RWpostream(std::ostream& out);

    void putChar(char c) override;
    void put(int16_t value) override;
    void put(uint16_t value) override;
    void put(int32_t value) override;
    void put(uint32_t value) override;
    void putBytes(const char* data, size_t n) override;
    void putString(const char* data, size_t n) override;
    void putWide(const char16_t* data, size_t n) override;

private:
    void putLine(long long value);
    // Writes text of n characters (1, 2 or 4) under the 80-column rule.
    void putColumns(const char* text, int n);
    void putEscaped(char c);

    int m_column = 0;
};
