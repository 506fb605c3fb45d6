#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// A virtual input stream of the class library: reads back the primitive values
// of the stored object format. Every read checks the bytes left first; the
// first failure is kept with its offset and the reason, and every later read
// answers zeros without consuming anything.
class RWvistream {
public:
    explicit RWvistream(std::istream& in);
    virtual ~RWvistream();
    RWvistream(const RWvistream&) = delete;
    RWvistream& operator=(const RWvistream&) = delete;

    virtual void getChar(char& c) = 0;
    virtual void get(int16_t& value) = 0;
    virtual void get(uint16_t& value) = 0;
    virtual void get(int32_t& value) = 0;
    virtual void get(uint32_t& value) = 0;
    virtual void getBytes(char* data, size_t n) = 0;
    // The character run of a narrow string whose stored length n was read
    // before it; the result holds at most n characters.
    virtual void getString(std::string& text, uint32_t n) = 0;
    virtual void getWide(std::u16string& text, uint32_t n) = 0;

    RWvistream& operator>>(char& c)
    {
        getChar(c);
        return *this;
    }
    RWvistream& operator>>(int16_t& value)
    {
        get(value);
        return *this;
    }
    RWvistream& operator>>(uint16_t& value)
    {
        get(value);
        return *this;
    }
    RWvistream& operator>>(int32_t& value)
    {
        get(value);
        return *this;
    }
    RWvistream& operator>>(uint32_t& value)
    {
        get(value);
        return *this;
    }

    bool good() const { return !m_failed; }
    bool fail() const { return m_failed; }
    // Marks the stream failed; only the first reason and offset are kept.
    void setFail(const std::string& reason);
    const std::string& failReason() const { return m_failReason; }
    uint64_t failOffset() const { return m_failOffset; }

    // Bytes consumed since the stream was made.
    uint64_t offset() const { return m_offset; }
    uint64_t bytesLeft() const;
    // False, with the stream failed, when count elements cannot be in what is
    // left: every encoding spends at least one byte per element. Callers check
    // a stored count with it before allocating for it.
    [[nodiscard]] bool checkCount(uint64_t count);

protected:
    // The next byte, or -1 (stream failed) at the end of the data.
    int nextByte();
    // The next byte without consuming it, or -1 at the end (nothing failed).
    int peekByte();
    // n bytes, or false with the stream failed when fewer are left.
    bool readRaw(char* data, size_t n);

private:
    std::streambuf* m_buf;
    uint64_t m_offset = 0;
    uint64_t m_size;
    bool m_failed = false;
    std::string m_failReason;
    uint64_t m_failOffset = 0;
};
