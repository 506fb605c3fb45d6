/*
 * Turns lookups in an ordered map of collectable pointers into a stored pointer or null. Keys
 * match by compareTo, so the key handed back may be another object than the one passed in. Nothing
 * is copied or deleted.
 */
#include "platform/rw/RWBTreeDictionary.h"

RWCollectable* RWBTreeDictionary::insertKeyAndValue(RWCollectable* key, RWCollectable* value)
{
    return m_entries.emplace(key, value).second ? key : nullptr;
}

RWCollectable* RWBTreeDictionary::findValue(const RWCollectable* key) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : found->second;
}

RWCollectable* RWBTreeDictionary::findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        value = nullptr;
        return nullptr;
    }
    value = found->second;
    return const_cast<RWCollectable*>(found->first);
}

RWCollectable* RWBTreeDictionary::removeKeyAndValue(const RWCollectable* key, RWCollectable*& value)
{
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        value = nullptr;
        return nullptr;
    }
    value = found->second;
    // Read before the erase, which ends `found`; the cast takes off the const that the map's key
    // type adds.
    auto* stored = const_cast<RWCollectable*>(found->first);
    m_entries.erase(found);
    return stored;
}

void RWBTreeDictionary::applyToKeyAndValue(ApplyKeyAndValue function, void* user)
{
    for (auto& [key, value] : m_entries) {
        function(const_cast<RWCollectable*>(key), value, user);
    }
}
