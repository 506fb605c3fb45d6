#pragma once
#include "platform/files/InputFile.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <sys/types.h>

namespace kv::platform {

// One operation's view of the small stores it reads many times (the
// spooler's state, a printer's data): while an object of this class lives on
// a thread, readScoped answers a file's bytes as the scope's first read of it
// found them, and sweepStaleTemporaries looks at a directory once. A write
// through replaceFile on the thread forgets what the scope read, so the
// operation sees its own changes; another thread's or process's change is
// seen by the next scope. The directories the scope found or made are taken
// as there for the rest of it. Scopes nest: the outermost one's end forgets
// all.
//
// Across scopes a thread keeps what it read last of a file, and that a sweep
// of a directory found nothing left, each beside one stat of it: the next
// scope's first read or look costs that stat while the file or directory is
// unchanged.
class ReadScope {
public:
    // A file or directory as one stat shows it. Every store replaces its
    // file by renaming a new one over it (replaceFile), and every entry made
    // in or taken from a directory sets its times, so a change anywhere shows
    // as another stamp.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {}, changed {};
        bool valid = false;
        bool operator==(const Stamp& other) const;
    };

    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    // Whether a scope lives on this thread.
    static bool active();
    // The file's bytes as this thread's scope read them first; otherwise as
    // readUnchanged finds them (and kept, when a scope lives).
    static InputBytes readScoped(const std::filesystem::path& file, size_t maxBytes);
    // The file's bytes as this thread read them last through this call when
    // one stat finds the file as it was then; read now otherwise. A file whose
    // times are too recent to tell a later change within the same clock tick
    // apart is not kept, so it is read again next time.
    static InputBytes readUnchanged(const std::filesystem::path& file, size_t maxBytes);
    // Whether the file was read in this thread's scope, its bytes put in
    // `bytes` when it was.
    static bool find(const std::filesystem::path& file, InputBytes& bytes);
    // Keeps a file's bytes read outside readScoped (under a lock of its
    // store's own) for the rest of the scope.
    static void keep(const std::filesystem::path& file, const InputBytes& bytes);
    // True the first time a directory is named in this thread's scope, and
    // always without a scope.
    static bool firstLookAt(const std::filesystem::path& directory);
    // Whether a directory may hold what a sweep would remove: false while one
    // stat finds it as it was before a sweep that left it clean (lookedClean).
    // `stamp` takes that stat, for lookedClean.
    static bool changedSinceCleanLook(const std::filesystem::path& directory, Stamp& stamp);
    // Records that a sweep begun after `stamp` was taken left the directory
    // with nothing to remove; a stamp too recent to be told from a change in
    // the same clock tick is not kept.
    static void lookedClean(const std::filesystem::path& directory, const Stamp& stamp);
    // Forgets every read and look of this thread's scope.
    static void forget();
    // What this thread's scope has read so far, as a number: it changes
    // whenever the scope forgets (a write, the outermost scope's end), so a
    // result worked out from the scope's reads may be kept beside the number
    // and used again while generation() still answers it. 0 without a scope.
    static uint64_t generation();
    // Whether a directory was found or made in this thread's scope (a write
    // does not forget it); `made` tells the scope it is there.
    static bool directoryKnown(const std::filesystem::path& directory);
    static void directoryMade(const std::filesystem::path& directory);
};

}  // namespace kv::platform
