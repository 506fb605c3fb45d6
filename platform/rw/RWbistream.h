#pragma once
#include "platform/rw/RWvistream.h"

// The binary input stream: reads what RWbostream writes. RWeistream reuses it
// with the byte order its header declares.
class RWbistream : public RWvistream {
public:
    explicit RWbistream(std::istream& in);

    void getChar(char& c) override;
    void get(int16_t& value) override;
    void get(uint16_t& value) override;
    void get(int32_t& value) override;
    void get(uint32_t& value) override;
    void getBytes(char* data, size_t n) override;
    // Reads the 4-byte length prefix of the run, which must equal n.
    void getString(std::string& text, uint32_t n) override;
    void getWide(std::u16string& text, uint32_t n) override;

protected:
    void setBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }

private:
    uint16_t getWord();
    uint32_t getLong();

    bool m_bigEndian = false;
};
