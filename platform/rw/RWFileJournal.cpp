#include "platform/rw/RWFileJournal.h"

#include "platform/rw/RWFileServices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kJournalMagic[8] = {'K', 'V', 'R', 'W', 'J', 'R', 'N', '1'};
// Magic, original length, checksum.
constexpr size_t kJournalHeaderSize = 8 + 8 + 4;
// Offset and size before the bytes, checksum after them.
constexpr size_t kRecordOverhead = 8 + 4 + 4;

uint32_t journalChecksum(std::string_view bytes)
{
    uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

void appendLittle(std::string& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t readLittle(const std::string& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readAllAt(int fd, char* data, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, const char* data, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RWFileJournal::RWFileJournal(std::string fileName, FILE* file, uint64_t length)
    : m_fileName(std::move(fileName)), m_file(file), m_length(length)
{ }

RWFileJournal::~RWFileJournal()
{
    if (m_journal >= 0) ::close(m_journal);
}

std::string RWFileJournal::journalName(const std::string& fileName) { return fileName + "-journal"; }

// The journal exists from the first write on, even one that only appends:
// a file cut back to its first length is whole again only if the journal
// says what that length was.
bool RWFileJournal::create()
{
    m_journal = ::open(journalName(m_fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_journal < 0) return false;
    std::string header(kJournalMagic, sizeof kJournalMagic);
    appendLittle(header, m_length, 8);
    appendLittle(header, journalChecksum(header), 4);
    return writeAll(m_journal, header);
}

bool RWFileJournal::save(uint64_t offset, uint64_t size)
{
    if (m_failed) return false;
    if (m_journal < 0 && !create()) {
        m_failed = true;
        return false;
    }
    if (size == 0 || offset >= m_length) return true;
    const uint64_t end = offset + size < m_length ? offset + size : m_length;
    for (uint64_t page = offset / kPageSize; page * kPageSize < end; ++page) {
        if (m_saved.count(page) != 0) continue;
        const uint64_t at = page * kPageSize;
        const auto length = static_cast<size_t>(m_length - at < kPageSize ? m_length - at : kPageSize);
        std::string record;
        appendLittle(record, at, 8);
        appendLittle(record, length, 4);
        record.resize(record.size() + length);
        if (!RWCurrentFileServices().readAt(m_file, record.data() + 12, length, at)) {
            m_failed = true;
            return false;
        }
        appendLittle(record, journalChecksum(record), 4);
        if (!writeAll(m_journal, record)) {
            m_failed = true;
            return false;
        }
        m_saved.insert(page);
    }
    return true;
}

bool RWFileJournal::closeJournal()
{
    if (m_journal < 0) return true;
    const bool closed = ::close(m_journal) == 0;
    m_journal = -1;
    return closed;
}

bool RWFileJournal::commit()
{
    if (m_journal < 0) return true;
    if (!closeJournal()) return false;
    return ::unlink(journalName(m_fileName).c_str()) == 0;
}

bool RWFileJournal::rollback()
{
    if (m_journal < 0) return true;
    if (!closeJournal()) return false;
    return recover(m_fileName);
}

bool RWFileJournal::recover(const std::string& fileName)
{
    const std::string name = journalName(fileName);
    const int journal = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (journal < 0) return errno == ENOENT;
    struct stat info { };
    std::string bytes;
    bool read = ::fstat(journal, &info) == 0 && S_ISREG(info.st_mode);
    if (read) {
        bytes.resize(static_cast<size_t>(info.st_size));
        read = readAllAt(journal, bytes.data(), bytes.size(), 0);
    }
    ::close(journal);
    if (!read) return false;
    // A journal cut short in its header was made before the file changed.
    if (bytes.size() < kJournalHeaderSize || std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0 ||
        readLittle(bytes, 16, 4) != journalChecksum(std::string_view(bytes).substr(0, 16)))
        return ::unlink(name.c_str()) == 0;
    const uint64_t length = readLittle(bytes, 8, 8);
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT && ::unlink(name.c_str()) == 0;
    bool whole = true;
    // A record whose checksum fails was being written when its writer died,
    // before it changed its page; nothing follows it.
    for (size_t at = kJournalHeaderSize; whole && at + kRecordOverhead <= bytes.size();) {
        const uint64_t offset = readLittle(bytes, at, 8);
        const uint64_t size = readLittle(bytes, at + 8, 4);
        if (size > RWFileJournal::kPageSize || at + kRecordOverhead + size > bytes.size()) break;
        const std::string_view record = std::string_view(bytes).substr(at, 12 + size);
        if (readLittle(bytes, at + 12 + size, 4) != journalChecksum(record)) break;
        if (offset + size <= length) whole = writeAllAt(fd, bytes.data() + at + 12, size, offset);
        at += kRecordOverhead + size;
    }
    whole = whole && ::ftruncate(fd, static_cast<off_t>(length)) == 0 && ::fsync(fd) == 0;
    whole = ::close(fd) == 0 && whole;
    return whole && ::unlink(name.c_str()) == 0;
}
