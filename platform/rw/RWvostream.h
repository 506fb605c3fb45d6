#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>

// A virtual output stream of the class library: the primitive values of the
// stored object format, each kind of stream encoding them its own way. Once a
// write fails the stream stays failed and writes nothing more.
class RWvostream {
public:
    explicit RWvostream(std::ostream& out);
    virtual ~RWvostream();
    RWvostream(const RWvostream&) = delete;
    RWvostream& operator=(const RWvostream&) = delete;

    // One 8-bit character (a mark character or a byte written as a character).
    virtual void putChar(char c) = 0;
    virtual void put(int16_t value) = 0;
    virtual void put(uint16_t value) = 0;
    virtual void put(int32_t value) = 0;
    virtual void put(uint32_t value) = 0;
    // A block of n bytes written as characters.
    virtual void putBytes(const char* data, size_t n) = 0;
    // The character run of a narrow string; its length was written before it.
    virtual void putString(const char* data, size_t n) = 0;
    // n UTF-16 characters; their count was written before them.
    virtual void putWide(const char16_t* data, size_t n) = 0;
    // The framing of one object, written by the recursive save: a new
    // object's start (colon, class ID, opening brace) and end (closing brace),
    // or a reference to an object written before (at sign, number).
    virtual void putObjectStart(uint16_t classID);
    virtual void putObjectEnd();
    virtual void putReference(int32_t number);
    void flush();

    RWvostream& operator<<(char c)
    {
        putChar(c);
        return *this;
    }
    RWvostream& operator<<(int16_t value)
    {
        put(value);
        return *this;
    }
    RWvostream& operator<<(uint16_t value)
    {
        put(value);
        return *this;
    }
    RWvostream& operator<<(int32_t value)
    {
        put(value);
        return *this;
    }
    RWvostream& operator<<(uint32_t value)
    {
        put(value);
        return *this;
    }

    bool good() const;
    bool fail() const { return !good(); }
    void setFail();

protected:
    void write(const char* data, size_t n);
    void write(char c) { write(&c, 1); }

private:
    std::ostream& m_out;
    bool m_failed = false;
};
