/*
 * Reads and writes fixed-width values over a stdio stream, following the offset and length itself
 * instead of asking stdio each time. Transfers note their direction, and turnTo seeks when it
 * changes. A failed transfer leaves the offset in doubt, so both values go to -1 and are measured
 * again when needed. During an update, a write first hands the range it will overwrite to the
 * journal. A short read marks the file failed, and reads are then refused until ClearErr.
 */
#include "platform/rw/RWFile.h"

#include "platform/rw/RWFileJournal.h"
#include "platform/rw/RWFileServices.h"

#include <utility>

#include <stdio_ext.h>
#include <unistd.h>

RWFile::RWFile(const char* name, const char* mode) : m_name(name == nullptr ? "" : name)
{
    if (name == nullptr) return;
    const RWFileServices& files = RWCurrentFileServices();
    if (mode != nullptr) {
        m_file = files.open(name, mode);
    } else {
        // The order matters: "wb+" would empty an existing file.
        m_file = files.open(name, "rb+");
        if (m_file == nullptr) m_file = files.open(name, "wb+");
    }
    if (m_file != nullptr) m_position = 0;
}

// The adopted stream may already be part-way through, so its offset stays -1 and is asked for on
// first use.
RWFile::RWFile(FILE* stream, const char* name) : m_name(name == nullptr ? "" : name), m_file(stream) { }

RWFile::~RWFile()
{
    if (m_file != nullptr) std::fclose(m_file);
}

bool RWFile::Access(const char* name, int mode) { return name != nullptr && access(name, mode) == 0; }

bool RWFile::Remove(const char* name) { return name != nullptr && RWCurrentFileServices().remove(name) == 0; }

bool RWFile::Read(char& c) { return Read(&c, 1); }

bool RWFile::Read(int16_t& value)
{
    uint64_t v = 0;
    const bool ok = readLittle(v, 2);
    value = static_cast<int16_t>(v);
    return ok;
}

bool RWFile::Read(uint16_t& value)
{
    uint64_t v = 0;
    const bool ok = readLittle(v, 2);
    value = static_cast<uint16_t>(v);
    return ok;
}

bool RWFile::Read(int32_t& value)
{
    uint64_t v = 0;
    const bool ok = readLittle(v, 4);
    value = static_cast<int32_t>(v);
    return ok;
}

bool RWFile::Read(uint32_t& value)
{
    uint64_t v = 0;
    const bool ok = readLittle(v, 4);
    value = static_cast<uint32_t>(v);
    return ok;
}

bool RWFile::Read(char* data, size_t n)
{
    if (m_file == nullptr || m_failed || !turnTo(eTransfer_Read)) return false;
    if (fread_unlocked(data, 1, n, m_file) == n) {
        if (m_position >= 0) m_position += static_cast<long>(n);
        return true;
    }
    // A partial read moved the stream by an unknown amount; forgetting first makes setFail record
    // the offset that ftell reports.
    forgetPosition();
    setFail("unexpected end of data");
    return false;
}

bool RWFile::Read(char16_t* data, size_t n)
{
    // Going through the 16-bit read keeps the stored order little-endian whatever the host's byte
    // order. Units read before a failure stay in data.
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (!Read(v)) return false;
        data[i] = static_cast<char16_t>(v);
    }
    return true;
}

bool RWFile::Write(char c) { return Write(&c, 1); }

bool RWFile::Write(int16_t value) { return writeLittle(static_cast<uint16_t>(value), 2); }

bool RWFile::Write(uint16_t value) { return writeLittle(value, 2); }

bool RWFile::Write(int32_t value) { return writeLittle(static_cast<uint32_t>(value), 4); }

bool RWFile::Write(uint32_t value) { return writeLittle(value, 4); }

bool RWFile::Write(const char* data, size_t n)
{
    if (m_file == nullptr || !turnTo(eTransfer_Write)) return false;
    // The original bytes must be saved before the new ones enter stdio's buffer, which may be
    // written out at any time.
    if (m_journal) {
        const long at = CurOffset();
        if (at < 0 || !m_journal->save(static_cast<uint64_t>(at), n)) {
            setFail("cannot write the update journal");
            return false;
        }
    }
    if (fwrite_unlocked(data, 1, n, m_file) != n) {
        forgetPosition();
        return false;
    }
    if (m_position >= 0) {
        m_position += static_cast<long>(n);
        // With a length of 12, writing 4 bytes at 10 moves both values to 14; a write that ends
        // inside the file leaves the length alone.
        if (m_length >= 0 && m_position > m_length) m_length = m_position;
    }
    return true;
}

bool RWFile::Write(const char16_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!Write(static_cast<uint16_t>(data[i]))) return false;
    return true;
}

bool RWFile::SeekTo(long offset)
{
    if (m_file == nullptr) return false;
    // The last direction is kept here, so a following transfer the other way still gets its seek
    // from turnTo.
    if (offset >= 0 && offset == m_position) return true;
    m_lastTransfer = eTransfer_None;
    if (std::fseek(m_file, offset, SEEK_SET) != 0) {
        forgetPosition();
        return false;
    }
    m_position = offset;
    return true;
}

bool RWFile::SeekToEnd()
{
    if (m_file == nullptr) return false;
    m_lastTransfer = eTransfer_None;
    if (std::fseek(m_file, 0, SEEK_END) != 0) {
        forgetPosition();
        return false;
    }
    m_position = m_length = std::ftell(m_file);
    return true;
}

long RWFile::CurOffset()
{
    if (m_file == nullptr) return -1;
    if (m_position < 0) m_position = std::ftell(m_file);
    return m_position;
}

bool RWFile::turnTo(int direction)
{
    const int last = std::exchange(m_lastTransfer, direction);
    if (last == eTransfer_None || last == direction) return true;
    const long at = CurOffset();
    // Seeking to the current offset moves nothing but lets stdio change direction.
    if (at >= 0 && std::fseek(m_file, at, SEEK_SET) == 0) return true;
    forgetPosition();
    return false;
}

bool RWFile::Flush() { return m_file != nullptr && std::fflush(m_file) == 0; }

bool RWFile::Erase()
{
    // Buffered bytes go out now; left in the buffer, they could be written after the truncation.
    if (m_file == nullptr || std::fflush(m_file) != 0) return false;
    if (m_journal && !m_journal->saveAll()) {
        setFail("cannot write the update journal");
        return false;
    }
    forgetPosition();
    m_lastTransfer = eTransfer_None;
    if (!RWCurrentFileServices().truncate(m_file, 0)) return false;
    // Truncating need not move the stream's offset; without this seek a later write could land
    // past the end and leave a gap.
    if (std::fseek(m_file, 0, SEEK_SET) != 0) return false;
    m_position = m_length = 0;
    return true;
}

bool RWFile::beginUpdate()
{
    // Flushing first makes the measured length include buffered writes. A second update on top of
    // a running one is refused.
    if (m_file == nullptr || m_name.empty() || m_journal || std::fflush(m_file) != 0) return false;
    uint64_t length = 0;
    if (!RWCurrentFileServices().size(m_file, length)) return false;
    m_journal = std::make_unique<RWFileJournal>(m_name, m_file, length);
    return true;
}

bool RWFile::commitUpdate()
{
    if (!m_journal) return false;
    // Failing here leaves the journal in place, so rollbackUpdate is still possible.
    if (std::fflush(m_file) != 0 || std::ferror(m_file) != 0) return false;
    const bool committed = m_journal->commit();
    m_journal.reset();
    return committed;
}

bool RWFile::rollbackUpdate()
{
    if (!m_journal) return false;
    // What is still buffered must never reach the file after the originals.
    __fpurge(m_file);
    forgetPosition();
    m_lastTransfer = eTransfer_None;
    const bool restored = m_journal->rollback();
    m_journal.reset();
    setFail("update rolled back");
    return restored;
}

bool RWFile::Eof() { return m_file == nullptr || feof_unlocked(m_file) != 0; }

bool RWFile::Error() { return m_file == nullptr || m_failed || ferror_unlocked(m_file) != 0; }

void RWFile::ClearErr()
{
    m_failed = false;
    m_failReason.clear();
    if (m_file != nullptr) std::clearerr(m_file);
}

void RWFile::setFail(const std::string& reason)
{
    if (m_failed) return;
    m_failReason = reason;
    m_failOffset = CurOffset();
    m_failed = true;
}

uint64_t RWFile::bytesLeft()
{
    if (m_file == nullptr || m_failed) return 0;
    const long here = CurOffset();
    if (here < 0) return 0;
    // The length is measured once by a trip to the end and back; later writes keep it current, so
    // repeated checkCount calls need no more seeks.
    if (m_length < 0) {
        m_lastTransfer = eTransfer_None;
        if (std::fseek(m_file, 0, SEEK_END) != 0) return 0;
        m_length = std::ftell(m_file);
        if (std::fseek(m_file, here, SEEK_SET) != 0) {
            forgetPosition();
            return 0;
        }
    }
    return m_length > here ? static_cast<uint64_t>(m_length - here) : 0;
}

bool RWFile::checkCount(uint64_t count)
{
    if (m_failed) return false;
    // With 4 bytes left a count of 5 fails; a count that passes may still be too large for
    // elements wider than a byte.
    if (count > bytesLeft()) {
        setFail("count larger than the data left");
        return false;
    }
    return true;
}

// A value read or written right after another in the same direction goes
// through stdio's buffer byte by byte: most fields are such values, and for
// them the general path costs more than the bytes.
bool RWFile::readLittle(uint64_t& value, int width)
{
    // Cleared first so that a failed read leaves 0; the fast path gathers its bytes in a local
    // until all have arrived.
    value = 0;
    if (m_file != nullptr && !m_failed && m_lastTransfer == eTransfer_Read) {
        uint64_t read = 0;
        for (int i = 0; i < width; ++i) {
            const int c = getc_unlocked(m_file);
            if (c == EOF) {
                forgetPosition();
                setFail("unexpected end of data");
                return false;
            }
            // For the bytes 0x34 0x12 and width 2, 0x34 is followed by 0x12 << 8, giving 0x1234.
            read |= static_cast<uint64_t>(c) << (8 * i);
        }
        value = read;
        if (m_position >= 0) m_position += width;
        return true;
    }
    // The first value after a seek or a write comes this way: Read turns the stream and notes the
    // direction, which opens the fast path to the next one. Callers pass a width of 2 or 4, so
    // four bytes are enough.
    unsigned char bytes[4] = {};
    if (!Read(reinterpret_cast<char*>(bytes), static_cast<size_t>(width))) return false;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return true;
}

bool RWFile::writeLittle(uint64_t value, int width)
{
    // A running update skips the fast path, since it is Write that saves the original bytes in the
    // journal.
    if (m_file != nullptr && !m_journal && m_lastTransfer == eTransfer_Write) {
        for (int i = 0; i < width; ++i) {
            if (putc_unlocked(static_cast<unsigned char>(value >> (8 * i)), m_file) == EOF) {
                // Some bytes of the value may already have been accepted, so the offset is in
                // doubt.
                forgetPosition();
                return false;
            }
        }
        if (m_position >= 0) {
            m_position += width;
            if (m_length >= 0 && m_position > m_length) m_length = m_position;
        }
        return true;
    }
    char bytes[4];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return Write(bytes, static_cast<size_t>(width));
}
