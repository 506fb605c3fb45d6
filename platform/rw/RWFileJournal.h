#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

// The rollback journal of one update of a binary file. Before a part of the
// file that existed when the update began is first overwritten, its original
// bytes (in pages of kPageSize) go to "<file>-journal" beside it; the journal
// is created at the first write and removed when the update commits. A
// process that dies in between leaves the journal, and recover() puts every
// saved page back and cuts the file to its length at the start, so the file
// is again exactly as it was before the update.
//
// Each journal record is written with one call and checked by a checksum, so
// the record a dying writer was writing is told apart (and its page was not
// yet changed). The journal guards against a writer that dies; it does not
// force the bytes to the disk.
//
// Only one update of a file may run at a time: its owners serialise them (a
// file lock) and call recover() before they read the file.
class RWFileJournal {
public:
    static constexpr uint64_t kPageSize = 512;

    // An update of the file open as `file` (the caller keeps it), whose
    // length is now `length`. The journal and the file are reached through
    // the installed file services (RWFileServices).
    RWFileJournal(std::string fileName, FILE* file, uint64_t length);
    // Leaves the journal where it is (a commit or a rollback removes it).
    ~RWFileJournal();
    RWFileJournal(const RWFileJournal&) = delete;
    RWFileJournal& operator=(const RWFileJournal&) = delete;

    // Saves the original bytes of what a write of `size` bytes at `offset` is
    // about to change; false when the journal cannot be written.
    [[nodiscard]] bool save(uint64_t offset, uint64_t size);
    // Saves every original byte (the file is about to be cut short).
    [[nodiscard]] bool saveAll() { return save(0, m_length); }
    // Ends the update: the changes stay. The file's own data must already
    // have reached it.
    [[nodiscard]] bool commit();
    // Ends the update by putting the original bytes back.
    [[nodiscard]] bool rollback();

    // Puts back what an unfinished update of `fileName` changed; true when
    // the file is whole (also when there was nothing to put back). False,
    // with the journal left for a later try, when it could not be applied.
    [[nodiscard]] static bool recover(const std::string& fileName);
    static std::string journalName(const std::string& fileName);

private:
    bool create();
    bool closeJournal();

    std::string m_fileName;
    FILE* m_file;
    uint64_t m_length;
    FILE* m_journal = nullptr;
    bool m_failed = false;
    std::unordered_set<uint64_t> m_saved;
};
