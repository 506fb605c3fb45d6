#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstddef>
#include <map>

// An ordered dictionary from collectable keys to collectable values; keys
// compare with compareTo. It holds pointers only: the caller decides who
// deletes keys and values.
class RWBTreeDictionary {
public:
    using ApplyKeyAndValue = void (*)(RWCollectable* key, RWCollectable*& value, void* user);

    // Adds the pair and answers the key; answers null (adding nothing) when an
    // equal key is present.
    RWCollectable* insertKeyAndValue(RWCollectable* key, RWCollectable* value);
    // The value stored under a key equal to `key`, or null.
    RWCollectable* findValue(const RWCollectable* key) const;
    // The stored key equal to `key` (null when absent) and its value.
    RWCollectable* findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const;
    // Takes the entry out; answers its stored key (null when absent) and
    // its value.
    RWCollectable* removeKeyAndValue(const RWCollectable* key, RWCollectable*& value);
    bool contains(const RWCollectable* key) const { return m_entries.contains(key); }
    // Calls `function` for every entry in ascending key order; it may
    // replace the value.
    void applyToKeyAndValue(ApplyKeyAndValue function, void* user);
    std::size_t entries() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    // Forgets every entry without deleting anything.
    void clear() { m_entries.clear(); }

private:
    struct Order {
        bool operator()(const RWCollectable* a, const RWCollectable* b) const { return a->compareTo(b) < 0; }
    };
    std::map<const RWCollectable*, RWCollectable*, Order> m_entries;
};
