#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class RWFileJournal;

// A binary file of the class library: fixed-width little-endian values at a
// current offset. Opened through the installed file services with an fopen mode; without one an existing file is
// opened for update and a missing one is created. An empty file opened with
// "wb" is not truncated again. One thread at a time uses a
// file, so its stream is read and written without stdio's per-call lock.
class RWFile {
public:
    explicit RWFile(const char* name, const char* mode = nullptr);
    // Adopts an open stream (a memory stream, say); the file closes it.
    RWFile(FILE* stream, const char* name);
    ~RWFile();
    RWFile(const RWFile&) = delete;
    RWFile& operator=(const RWFile&) = delete;

    bool isValid() const { return m_file != nullptr; }
    const char* GetName() const { return m_name.c_str(); }
    // True when the file can be reached with the access() mode (F_OK, R_OK, ...).
    static bool Access(const char* name, int mode);
    // Removes a file through the installed file services (RWFileServices,
    // which also open every named file); true when it is gone.
    static bool Remove(const char* name);

    [[nodiscard]] bool Read(char& c);
    [[nodiscard]] bool Read(int16_t& value);
    [[nodiscard]] bool Read(uint16_t& value);
    [[nodiscard]] bool Read(int32_t& value);
    [[nodiscard]] bool Read(uint32_t& value);
    [[nodiscard]] bool Read(char* data, size_t n);
    [[nodiscard]] bool Read(char16_t* data, size_t n);
    [[nodiscard]] bool Write(char c);
    [[nodiscard]] bool Write(int16_t value);
    [[nodiscard]] bool Write(uint16_t value);
    [[nodiscard]] bool Write(int32_t value);
    [[nodiscard]] bool Write(uint32_t value);
    [[nodiscard]] bool Write(const char* data, size_t n);
    [[nodiscard]] bool Write(const char16_t* data, size_t n);

    // Stream forms of Read and Write for code shared with the virtual streams:
    // a failed read leaves 0 and, like every short read, fails the file.
    RWFile& operator<<(char c)
    {
        record(Write(c));
        return *this;
    }
    RWFile& operator<<(int16_t value)
    {
        record(Write(value));
        return *this;
    }
    RWFile& operator<<(uint16_t value)
    {
        record(Write(value));
        return *this;
    }
    RWFile& operator<<(int32_t value)
    {
        record(Write(value));
        return *this;
    }
    RWFile& operator<<(uint32_t value)
    {
        record(Write(value));
        return *this;
    }
    RWFile& operator>>(char& c)
    {
        c = 0;
        (void)Read(c);
        return *this;
    }
    RWFile& operator>>(int16_t& value)
    {
        (void)Read(value);
        return *this;
    }
    RWFile& operator>>(uint16_t& value)
    {
        (void)Read(value);
        return *this;
    }
    RWFile& operator>>(int32_t& value)
    {
        (void)Read(value);
        return *this;
    }
    RWFile& operator>>(uint32_t& value)
    {
        (void)Read(value);
        return *this;
    }

    // A seek to where the file already is costs nothing: the offset and the
    // length are followed as the file is read and written, and stdio is
    // repositioned only where it must be (a real move, or a change between
    // reading and writing). Not for files opened in append mode.
    [[nodiscard]] bool SeekTo(long offset);
    [[nodiscard]] bool SeekToEnd();
    long CurOffset();
    [[nodiscard]] bool Flush();
    // Truncates the file to zero length.
    [[nodiscard]] bool Erase();

    // An update: from beginUpdate to commitUpdate every write first saves
    // what it overwrites in a rollback journal beside the file (see
    // RWFileJournal), so that a writer dying in between leaves a file that
    // RWFileJournal::recover puts back as it was. A file failed by a journal
    // that cannot be written takes no more writes. Only named files.
    [[nodiscard]] bool beginUpdate();
    bool updating() const { return m_journal != nullptr; }
    // Writes out what is buffered and removes the journal.
    [[nodiscard]] bool commitUpdate();
    // Drops what is buffered and puts the original bytes back; the file is
    // failed afterwards and must be opened again to be read.
    [[nodiscard]] bool rollbackUpdate();
    bool Eof();
    // True after a failed write, a short read, or setFail.
    bool Error();
    // Not Error: for code shared with the virtual streams.
    bool good() { return !Error(); }
    void ClearErr();

    // Marks the file failed; only the first reason and its offset are kept
    // until ClearErr. A failed file reads nothing more.
    void setFail(const std::string& reason);
    const std::string& failReason() const { return m_failReason; }
    long failOffset() const { return m_failOffset; }
    // Bytes from the current offset to the end of the file.
    uint64_t bytesLeft();
    // False, with the file failed, when count elements cannot be in what is
    // left (every element takes at least one byte).
    [[nodiscard]] bool checkCount(uint64_t count);

private:
    void record(bool written)
    {
        if (!written) setFail("write failed");
    }
    bool readLittle(uint64_t& value, int width);
    bool writeLittle(uint64_t value, int width);
    // The offset and length are no longer known (after a failure, say).
    void forgetPosition() { m_position = m_length = -1; }
    // Before a read or a write: repositions stdio at the known offset when
    // the last transfer went the other way (stdio needs a seek between them).
    bool turnTo(int direction);

    enum : int {
        eTransfer_None,
        eTransfer_Read,
        eTransfer_Write
    };

    std::string m_name;
    FILE* m_file = nullptr;
    bool m_failed = false;
    std::string m_failReason;
    long m_failOffset = 0;
    std::unique_ptr<RWFileJournal> m_journal;
    long m_position = -1;  // -1 when not known
    long m_length = -1;    // including what stdio still buffers; -1 when not known
    int m_lastTransfer = eTransfer_None;
};
