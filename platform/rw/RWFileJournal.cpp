/*
 * Saves the original 512-byte pages of a file to a side journal before they are overwritten, and
 * replays them to undo an update. save() has to run before the write it covers: its first call
 * makes the journal with the original length, and it then appends one record for each touched page
 * not yet in m_saved. commit() ends an update by deleting the journal, while rollback() closes it
 * and hands over to recover(). That function works from the file name alone, so the same path
 * serves a later process that finds a journal left behind.
 */
#include "platform/rw/RWFileJournal.h"

#include "platform/rw/RWFileServices.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr char kJournalMagic[8] = {'K', 'V', 'R', 'W', 'J', 'R', 'N', '1'};
// Magic, original length, checksum.
constexpr size_t kJournalHeaderSize = 8 + 8 + 4;
// Offset and size before the bytes, checksum after them.
constexpr size_t kRecordOverhead = 8 + 4 + 4;

// 32-bit FNV-1a. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended, so the
// result does not depend on whether char is signed.
uint32_t journalChecksum(std::string_view bytes)
{
    uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Low byte first whatever the host's byte order: 0x0203 with width 4 becomes 03 02 00 00.
void appendLittle(std::string& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Starts at the highest byte and shifts down to the lowest. The caller must have checked that at +
// width lies within bytes.
uint64_t readLittle(const std::string& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

}  // namespace

RWFileJournal::RWFileJournal(std::string fileName, FILE* file, uint64_t length)
    : m_fileName(std::move(fileName)), m_file(file), m_length(length)
{ }

RWFileJournal::~RWFileJournal()
{
    if (m_journal != nullptr) std::fclose(m_journal);
}

std::string RWFileJournal::journalName(const std::string& fileName) { return fileName + "-journal"; }

// The journal exists from the first write on, even one that only appends:
// a file cut back to its first length is whole again only if the journal
// says what that length was.
bool RWFileJournal::create()
{
    const RWFileServices& services = RWCurrentFileServices();
    // A journal left behind was recovered before the update began; made
    // anew, it is the owner's alone and never a link to another file.
    const std::string name = journalName(m_fileName);
    (void)services.remove(name.c_str());
    m_journal = services.open(name.c_str(), "wbx");
    if (m_journal == nullptr) return false;
    std::string header(kJournalMagic, sizeof kJournalMagic);
    appendLittle(header, m_length, 8);
    // The argument is computed before anything is appended, so the checksum covers the 16 bytes of
    // magic and length, the same 16 that recover() checks.
    appendLittle(header, journalChecksum(header), 4);
    return services.writeThrough(m_journal, header.data(), header.size());
}

bool RWFileJournal::save(uint64_t offset, uint64_t size)
{
    // A failure is final for this update: once a page could not be saved, no later write may be
    // let through.
    if (m_failed) return false;
    if (m_journal == nullptr && !create()) {
        m_failed = true;
        return false;
    }
    // Bytes past the original length have no old contents to save; recover() cuts them off
    // instead.
    if (size == 0 || offset >= m_length) return true;
    // With m_length 1300, save(500, 100) gives end 600 and saves pages 0 and 1. Page 2 would be a
    // short one of 1300 - 1024 = 276 bytes.
    const uint64_t end = offset + size < m_length ? offset + size : m_length;
    for (uint64_t page = offset / kPageSize; page * kPageSize < end; ++page) {
        // A page saved earlier may hold changed bytes by now. A second record of it would be
        // replayed after the first and bring those changes back.
        if (m_saved.count(page) != 0) continue;
        const uint64_t at = page * kPageSize;
        const auto length = static_cast<size_t>(m_length - at < kPageSize ? m_length - at : kPageSize);
        std::string record;
        appendLittle(record, at, 8);
        appendLittle(record, length, 4);
        record.resize(record.size() + length);
        // The 12 bytes skipped are the record's offset and size. The default readAt uses pread, so
        // the caller's stream keeps its position.
        if (!RWCurrentFileServices().readAt(m_file, record.data() + 12, length, at)) {
            m_failed = true;
            return false;
        }
        appendLittle(record, journalChecksum(record), 4);
        if (!RWCurrentFileServices().writeThrough(m_journal, record.data(), record.size())) {
            m_failed = true;
            return false;
        }
        m_saved.insert(page);
    }
    return true;
}

bool RWFileJournal::closeJournal()
{
    if (m_journal == nullptr) return true;
    const bool closed = std::fclose(m_journal) == 0;
    // fclose ends the stream even when it reports an error, so the pointer is cleared either way
    // and the destructor cannot close it twice.
    m_journal = nullptr;
    return closed;
}

bool RWFileJournal::commit()
{
    if (m_journal == nullptr) return true;
    if (!closeJournal()) return false;
    // Until this removal succeeds, recover() would still undo the update.
    return RWCurrentFileServices().remove(journalName(m_fileName).c_str()) == 0;
}

bool RWFileJournal::rollback()
{
    if (m_journal == nullptr) return true;
    if (!closeJournal()) return false;
    return recover(m_fileName);
}

bool RWFileJournal::recover(const std::string& fileName)
{
    const RWFileServices& services = RWCurrentFileServices();
    const std::string name = journalName(fileName);
    errno = 0;
    FILE* journal = services.open(name.c_str(), "rbx");
    // Only a journal that does not exist means there is nothing to do; another error, such as
    // denied access, must not pass for a whole file.
    if (journal == nullptr) return errno == ENOENT;
    std::string bytes;
    uint64_t journalLength = 0;
    bool read = services.size(journal, journalLength);
    if (read) {
        bytes.resize(static_cast<size_t>(journalLength));
        read = services.readAt(journal, bytes.data(), bytes.size(), 0);
    }
    std::fclose(journal);
    if (!read) return false;
    // A journal cut short in its header was made before the file changed.
    if (bytes.size() < kJournalHeaderSize || std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0 ||
        readLittle(bytes, 16, 4) != journalChecksum(std::string_view(bytes).substr(0, 16)))
        return services.remove(name.c_str()) == 0;
    const uint64_t length = readLittle(bytes, 8, 8);
    errno = 0;
    FILE* file = services.open(fileName.c_str(), "rb+");
    if (file == nullptr) return errno == ENOENT && services.remove(name.c_str()) == 0;
    bool whole = true;
    // A record whose checksum fails was being written when its writer died,
    // before it changed its page; nothing follows it.
    for (size_t at = kJournalHeaderSize; whole && at + kRecordOverhead <= bytes.size();) {
        const uint64_t offset = readLittle(bytes, at, 8);
        const uint64_t size = readLittle(bytes, at + 8, 4);
        // Checked before the record is cut out, so a damaged size cannot reach past the end of the
        // journal.
        if (size > RWFileJournal::kPageSize || at + kRecordOverhead + size > bytes.size()) break;
        const std::string_view record = std::string_view(bytes).substr(at, 12 + size);
        if (readLittle(bytes, at + 12 + size, 4) != journalChecksum(record)) break;
        if (offset + size <= length)
            whole = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                services.writeThrough(file, bytes.data() + at + 12, static_cast<size_t>(size));
        // A full page takes 16 + 512 = 528 bytes, so after the 20-byte header the records start at
        // 20, 548 and so on.
        at += kRecordOverhead + size;
    }
    // The journal goes only after the restored file is synced. If the process dies before that,
    // the replay can simply be repeated, as it writes the same bytes again.
    whole = whole && services.truncate(file, length) && services.sync(file);
    // fclose stands first so that the file is closed even when an earlier step failed.
    whole = std::fclose(file) == 0 && whole;
    return whole && services.remove(name.c_str()) == 0;
}
