#pragma once
#include "platform/rw/RWvistream.h"

// The portable input stream: reads the text of RWpostream. Whitespace, line
// breaks included, is skipped before every token; bytes of 0x80 and above are
// accepted both raw and escaped.
class RWpistream final : public RWvistream {
public:
    explicit RWpistream(std::istream& in);

    void getChar(char& c) override;
    void get(int16_t& value) override;
    void get(uint16_t& value) override;
    void get(int32_t& value) override;
    void get(uint32_t& value) override;
    void getBytes(char* data, size_t n) override;
    void getString(std::string& text, uint32_t n) override;
    void getWide(std::u16string& text, uint32_t n) override;

private:
    void skipBlanks();
    // A decimal number within [low, high]; 0 with the stream failed otherwise.
    long long getNumber(long long low, long long high);
    // One character after its backslash has been consumed.
    char getEscape();
};
