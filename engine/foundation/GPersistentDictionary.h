#pragma once
#include "platform/rw/RWBTreeDictionary.h"

#include <cstdint>
#include <functional>
#include <memory>

class MPersistentObject;
class RWFile;
class RWvistream;
class RWvostream;

// Persistent objects under unsigned 32-bit numbers, in ascending order, saved
// as a count and then each key (32-bit) followed by its value object. The
// dictionary owns its key objects; values belong to its user except where an
// entry callback lets a restore or a clear delete them.
class GPersistentDictionary {
public:
    // Asked with (new value, present value, eEntry_Replace) when a restore
    // meets a present key (1 replaces it), with (value, null, eEntry_Added)
    // after a restore added a key, and with (null, value, eEntry_Clear) by
    // clear (1 removes and deletes the entry).
    using EntryCallback = int (*)(MPersistentObject* first, MPersistentObject* second, uint32_t phase);
    // Asked with (value, eSave_Count, user) while counting and, for the
    // counted entries' second visit, with eSave_Write (1 writes the entry)
    // and then eSave_Written.
    using SaveFilter = int (*)(MPersistentObject* value, uint32_t phase, uintptr_t user);

    enum EntryPhase : uint32_t {
        eEntry_Clear = 1,
        eEntry_Added = 3,
        eEntry_Replace = 5
    };
    enum SavePhase : uint32_t {
        eSave_Count = 0,
        eSave_Write = 1,
        eSave_Written = 2
    };

    explicit GPersistentDictionary(EntryCallback callback = nullptr);
    // Deletes the key objects only; clear is the way to delete values.
    ~GPersistentDictionary();
    GPersistentDictionary(const GPersistentDictionary&) = delete;
    GPersistentDictionary& operator=(const GPersistentDictionary&) = delete;

    // 1 when added; 0 (the object stays the caller's) when the key is present
    // or the object is null.
    [[nodiscard]] int insert(uint32_t key, MPersistentObject* object);
    // The entry's value, now the caller's, or null.
    [[nodiscard]] MPersistentObject* remove(uint32_t key);
    MPersistentObject* find(uint32_t key) const;
    bool contains(uint32_t key) const;
    uint32_t entries() const;
    // The keys in ascending order in a new array that the caller frees with
    // delete[] (null when empty); answers their count.
    uint32_t keys(uint32_t*& array) const;
    // Calls `visit` with every key and its value in ascending key order, in
    // one walk; `visit` must not change the dictionary.
    void forEach(const std::function<void(uint32_t key, MPersistentObject* value)>& visit) const;

    // 1 when the stream or file shows no error afterwards.
    [[nodiscard]] int saveOn(RWvostream& stream, SaveFilter filter = nullptr, uintptr_t user = 0) const;
    [[nodiscard]] int saveOn(RWFile& file, SaveFilter filter = nullptr, uintptr_t user = 0) const;
    // Reads every entry before merging any: a damaged or truncated save
    // answers 0 and leaves the dictionary as it was.
    [[nodiscard]] int restoreFrom(RWvistream& stream);
    [[nodiscard]] int restoreFrom(RWFile& file);

    // Removes and deletes the entries that the entry callback agrees to;
    // without a callback nothing goes.
    void clear();

private:
    template <class Sink>
    int save(Sink& sink, SaveFilter filter, uintptr_t user) const;
    template <class Source>
    int restore(Source& source);
    void merge(uint32_t key, std::unique_ptr<MPersistentObject> value);

    EntryCallback m_callback;
    mutable RWBTreeDictionary m_dictionary;
};
