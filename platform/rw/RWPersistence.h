#pragma once
#include "platform/rw/RWCollectable.h"

#include <functional>
#include <memory>
#include <string>

// Recursive save and restore of collectables in the stored object format.
// Each outermost call has its own table of written (or read) objects, joined
// by every nested call made from saveGuts or restoreGuts on the same thread:
// an object is written once and referenced by number after that, and a nil
// pointer is a reference to object 0.
//
// Restores never throw. Bad data (an unknown class, a bad reference, a bad
// length, an exception from a restoreGuts) fails the stream and keeps the
// reason; an outermost restore that failed deletes what it made and answers
// null. A back-reference to an object whose restore is still running, or to
// one restored for an owning field, is a bad reference, so a restored graph
// has no cycles and no object with two owners. So is one to an object
// destroyed since it was read.

class RWFile;
class RWStoreTable;
class RWvistream;
class RWvostream;

// Which restored objects a caller takes.
using RWKindFilter = std::function<bool(const RWCollectable&)>;

// How the caller holds a restored object: shared ones may be referenced again
// later in the same restore; an owned one is its holder's alone. A borrowed
// pointer owns nothing: it takes only an object this restore has already
// made, even one whose restore is still running (a pointer back to a parent),
// and an object written in full in its place fails the stream.
enum RWRestoreUse {
    eRestoreUse_Shared,
    eRestoreUse_Owned,
    eRestoreUse_Borrowed
};

void recursiveSaveOn(const RWCollectable* object, RWvostream& stream);
void recursiveSaveOn(const RWCollectable* object, RWFile& file);
// Bytes that recursiveSaveOn writes to an RWFile: the 4-byte marker of an
// outermost save, 2 plus binaryStoreSize for each object written in full and
// 6 for each reference. Nested calls from binaryStoreSize join the outermost
// count.
RWspace recursiveStoreSize(const RWCollectable* object);
// Counts a binaryStoreSize as inside a recursive save, for its lifetime: when
// no count is running it opens one holding `object`, so nested objects never
// carry the outermost marker and objects met before (the one being sized
// included) are references, as they are written.
class RWStoreSizeScope {
public:
    explicit RWStoreSizeScope(const RWCollectable& object);
    ~RWStoreSizeScope();
    RWStoreSizeScope(const RWStoreSizeScope&) = delete;
    RWStoreSizeScope& operator=(const RWStoreSizeScope&) = delete;

private:
    std::unique_ptr<RWStoreTable> m_own;
};
// Counts a saveGuts as inside a recursive save, and a restoreGuts as inside
// a recursive restore, for its lifetime: when none is running it opens one
// holding `object` (numbered 1, as the outermost call numbers it), so that an
// object's guts written straight to a stream carry what binaryStoreSize
// counts, with no outermost marker before each nested object, and are read
// back the same way.
class RWSaveScope {
public:
    explicit RWSaveScope(const RWCollectable& object);
    ~RWSaveScope();
    RWSaveScope(const RWSaveScope&) = delete;
    RWSaveScope& operator=(const RWSaveScope&) = delete;

private:
    std::unique_ptr<RWStoreTable> m_own;
};
class RWRestoreScope {
public:
    explicit RWRestoreScope(RWCollectable& object);
    ~RWRestoreScope();
    RWRestoreScope(const RWRestoreScope&) = delete;
    RWRestoreScope& operator=(const RWRestoreScope&) = delete;

private:
    struct Table;
    std::unique_ptr<Table> m_own;
};
// The bytes recursiveSaveOn writes to an RWFile, made in memory (as a block of
// an on-disk file holds them); false when the save failed.
[[nodiscard]] bool recursiveSaveToFileBytes(const RWCollectable& object, std::string& bytes);
// The one object those bytes hold, bounded by them; null when they hold none
// that `accept` takes.
RWCollectable* recursiveRestoreFromFileBytes(const std::string& bytes, const RWKindFilter& accept);

// One framed object: a new object (the caller's), one read before in this
// restore, or null for the nil reference or a failure.
RWCollectable* recursiveRestoreFrom(RWvistream& stream);
RWCollectable* recursiveRestoreFrom(RWFile& file);
// The same, refusing an object that `accept` rejects: the stream fails and an
// object this call made is deleted.
RWCollectable* tryRecursiveRestore(
    RWvistream& stream, const RWKindFilter& accept, RWRestoreUse use = eRestoreUse_Shared);
RWCollectable* tryRecursiveRestore(RWFile& file, const RWKindFilter& accept, RWRestoreUse use = eRestoreUse_Shared);
// Reads one framed object into `object`, which this restore then counts as
// owned: the stream must hold an object of the same class written in full.
// Answers false, with the stream failed, otherwise.
bool recursiveRestoreInto(RWCollectable& object, RWvistream& stream);
bool recursiveRestoreInto(RWCollectable& object, RWFile& file);
// An object from outside data in which every object, at any depth, must
// pass `every` before any of its fields are read; one that does not fails the
// whole restore, which deletes what it made and answers null.
RWCollectable* restrictedRecursiveRestore(RWvistream& stream, const RWKindFilter& every);
RWCollectable* restrictedRecursiveRestore(RWFile& file, const RWKindFilter& every);

// Called by every collectable as it is destroyed: a restore running on this
// thread forgets the object, so that a later reference to it in the data
// (a scratch object a restoreGuts read into and dropped, an object its holder
// deleted) fails the stream instead of answering freed memory.
void forgetRestoredObject(const RWCollectable* object) noexcept;

inline RWvostream& operator<<(RWvostream& stream, const RWCollectable* object)
{
    recursiveSaveOn(object, stream);
    return stream;
}
inline RWvostream& operator<<(RWvostream& stream, const RWCollectable& object)
{
    recursiveSaveOn(&object, stream);
    return stream;
}
inline RWFile& operator<<(RWFile& file, const RWCollectable* object)
{
    recursiveSaveOn(object, file);
    return file;
}
inline RWFile& operator<<(RWFile& file, const RWCollectable& object)
{
    recursiveSaveOn(&object, file);
    return file;
}
