#include "platform/files/ReadScope.h"

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kv::platform {

namespace {

// A scope reads a handful of files and directories: a list is enough. Names
// compare as they are spelt, which is how the stores make them: another
// spelling of a name only costs a second read or look.
struct ScopeState {
    int depth = 0;
    // Counts the forgets of the thread's scopes, never 0: a number once
    // answered is not answered again after a forget.
    uint64_t generation = 1;
    std::vector<std::pair<std::filesystem::path, InputBytes>> files;
    std::vector<std::filesystem::path> directories;
    std::vector<std::filesystem::path> made;
};

thread_local ScopeState t_scope;

// What a thread keeps across scopes: a few files' last reads and a few
// directories' clean looks, each with the stamp it is valid for. The oldest
// entry makes room for a new one.
constexpr size_t kKeptEntries = 8;
// A larger file is read each time rather than held by every thread.
constexpr size_t kMaxKeptBytes = 1u << 20;
// File times come from a clock that advances by ticks (at most 10 ms apart):
// a change within the tick of a stamp's times could leave them as they were.
// A stamp is trusted only once its times are older than this.
constexpr long long kSettledNanoseconds = 100'000'000;

struct KeptRead {
    std::filesystem::path path;
    ReadScope::Stamp stamp;
    InputBytes bytes;
};

struct CleanLook {
    std::filesystem::path path;
    ReadScope::Stamp stamp;
};

struct KeptState {
    std::vector<KeptRead> reads;
    std::vector<CleanLook> looks;
};

thread_local KeptState t_kept;

ReadScope::Stamp stampOf(const std::filesystem::path& path)
{
    ReadScope::Stamp stamp;
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) return stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.valid = true;
    return stamp;
}

long long nanoseconds(const timespec& time) { return time.tv_sec * 1'000'000'000LL + time.tv_nsec; }

// Whether a stamp's times are far enough in the past for any later change to
// give other times.
bool settled(const ReadScope::Stamp& stamp)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long limit = nanoseconds(now) - kSettledNanoseconds;
    return stamp.valid && nanoseconds(stamp.modified) < limit && nanoseconds(stamp.changed) < limit;
}

template <typename Entry>
Entry* entryOf(std::vector<Entry>& entries, const std::filesystem::path& path)
{
    for (Entry& entry : entries)
        if (entry.path.native() == path.native()) return &entry;
    return nullptr;
}

template <typename Entry>
Entry& newEntry(std::vector<Entry>& entries)
{
    if (entries.size() >= kKeptEntries) entries.erase(entries.begin());
    return entries.emplace_back();
}

}  // namespace

bool ReadScope::Stamp::operator==(const Stamp& other) const
{
    return valid && other.valid && device == other.device && inode == other.inode && size == other.size &&
        modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
        changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

ReadScope::ReadScope() { ++t_scope.depth; }

ReadScope::~ReadScope()
{
    if (--t_scope.depth == 0) {
        forget();
        t_scope.made.clear();
    }
}

bool ReadScope::active() { return t_scope.depth > 0; }

bool ReadScope::find(const std::filesystem::path& file, InputBytes& bytes)
{
    if (!active()) return false;
    for (const auto& [name, kept] : t_scope.files)
        if (name.native() == file.native()) {
            bytes = kept;
            return true;
        }
    return false;
}

void ReadScope::keep(const std::filesystem::path& file, const InputBytes& bytes)
{
    if (!active()) return;
    for (auto& [name, kept] : t_scope.files)
        if (name.native() == file.native()) {
            kept = bytes;
            return;
        }
    t_scope.files.emplace_back(file, bytes);
}

InputBytes ReadScope::readScoped(const std::filesystem::path& file, size_t maxBytes)
{
    InputBytes bytes;
    // A kept read of a smaller limit that refused the file as too large
    // says nothing of a larger limit.
    if (find(file, bytes) && (bytes.fault != InputFault::eTooLarge || bytes.limit >= maxBytes) &&
        bytes.bytes.size() <= maxBytes)
        return bytes;
    bytes = readUnchanged(file, maxBytes);
    keep(file, bytes);
    return bytes;
}

InputBytes ReadScope::readUnchanged(const std::filesystem::path& file, size_t maxBytes)
{
    // Taken before the read: a change after it gives the next stat another
    // stamp, so at worst the file is read once more.
    const Stamp stamp = stampOf(file);
    KeptRead* kept = entryOf(t_kept.reads, file);
    if (kept && kept->stamp == stamp && kept->bytes.bytes.size() <= maxBytes) {
        InputBytes bytes = kept->bytes;
        bytes.limit = maxBytes;
        return bytes;
    }
    InputBytes bytes = readInputFile(file, maxBytes);
    if (!bytes || bytes.bytes.size() > kMaxKeptBytes || static_cast<off_t>(bytes.bytes.size()) != stamp.size ||
        !settled(stamp)) {
        if (kept) t_kept.reads.erase(t_kept.reads.begin() + (kept - t_kept.reads.data()));
        return bytes;
    }
    if (!kept) {
        kept = &newEntry(t_kept.reads);
        kept->path = file;
    }
    kept->stamp = stamp;
    kept->bytes = bytes;
    return bytes;
}

bool ReadScope::firstLookAt(const std::filesystem::path& directory)
{
    if (!active()) return true;
    for (const auto& name : t_scope.directories)
        if (name.native() == directory.native()) return false;
    t_scope.directories.push_back(directory);
    return true;
}

bool ReadScope::changedSinceCleanLook(const std::filesystem::path& directory, Stamp& stamp)
{
    stamp = stampOf(directory);
    const CleanLook* look = entryOf(t_kept.looks, directory);
    return !look || !(look->stamp == stamp);
}

void ReadScope::lookedClean(const std::filesystem::path& directory, const Stamp& stamp)
{
    CleanLook* look = entryOf(t_kept.looks, directory);
    if (!settled(stamp)) {
        if (look) t_kept.looks.erase(t_kept.looks.begin() + (look - t_kept.looks.data()));
        return;
    }
    if (!look) {
        look = &newEntry(t_kept.looks);
        look->path = directory;
    }
    look->stamp = stamp;
}

void ReadScope::forget()
{
    ++t_scope.generation;
    t_scope.files.clear();
    t_scope.directories.clear();
}

uint64_t ReadScope::generation() { return active() ? t_scope.generation : 0; }

bool ReadScope::directoryKnown(const std::filesystem::path& directory)
{
    if (!active()) return false;
    for (const auto& name : t_scope.made)
        if (name.native() == directory.native()) return true;
    return false;
}

void ReadScope::directoryMade(const std::filesystem::path& directory)
{
    if (active() && !directoryKnown(directory)) t_scope.made.push_back(directory);
}

}  // namespace kv::platform
