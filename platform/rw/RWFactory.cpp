/*
 * Keeps create functions in two maps, ID to entry and name to ID, which change together under one
 * mutex so that they stay inverse to each other. Lookups hold the lock only while fetching a
 * value, and an object is created after it is released. The free functions apply these operations
 * to the single process-wide table.
 */
#include "platform/rw/RWFactory.h"

#include "platform/rw/RWMessages.h"
#include "platform/rw/RWThrow.h"

void RWFactory::addFunction(RWUserCreator create, RWClassID id, const RWStringID& name)
{
    std::lock_guard guard(m_lock);
    // Both keys are tested before either map changes: if ID 5 is free but its name is taken,
    // nothing is added.
    if (m_byID.contains(id) || m_byName.contains(name)) {
        return;
    }
    m_byID.emplace(id, Entry {create, name});
    m_byName.emplace(name, id);
}

void RWFactory::removeFunction(RWClassID id)
{
    std::lock_guard guard(m_lock);
    auto found = m_byID.find(id);
    if (found == m_byID.end()) {
        return;
    }
    // The name is read from the entry itself, so the entry has to be erased second.
    m_byName.erase(found->second.name);
    m_byID.erase(found);
}

void RWFactory::removeFunction(const RWStringID& name)
{
    std::lock_guard guard(m_lock);
    auto found = m_byName.find(name);
    if (found == m_byName.end()) {
        return;
    }
    m_byID.erase(found->second);
    m_byName.erase(found);
}

RWUserCreator RWFactory::getFunction(RWClassID id) const
{
    std::lock_guard guard(m_lock);
    auto found = m_byID.find(id);
    return found == m_byID.end() ? nullptr : found->second.create;
}

RWUserCreator RWFactory::getFunction(const RWStringID& name) const
{
    std::lock_guard guard(m_lock);
    auto found = m_byName.find(name);
    // at() finds the ID because no name stays in its map without the matching entry.
    return found == m_byName.end() ? nullptr : m_byID.at(found->second).create;
}

RWCollectable* RWFactory::create(RWClassID id) const
{
    RWUserCreator function = getFunction(id);
    // The lock is already released here, so a create function may itself use the factory without
    // deadlocking on the non-recursive mutex.
    return function ? function() : nullptr;
}

RWCollectable* RWFactory::create(const RWStringID& name) const
{
    RWUserCreator function = getFunction(name);
    return function ? function() : nullptr;
}

RWClassID RWFactory::classID(const RWStringID& name) const
{
    std::lock_guard guard(m_lock);
    auto found = m_byName.find(name);
    return found == m_byName.end() ? kRWCollectableID : found->second;
}

RWStringID RWFactory::stringID(RWClassID id) const
{
    std::lock_guard guard(m_lock);
    auto found = m_byID.find(id);
    return found == m_byID.end() ? RWStringID() : found->second.name;
}

RWFactory* getRWFactory()
{
    // Owned by the library image, so that unloading it frees the table. The
    // classes register from static constructors that call this first, so the
    // table is finished before any registration is and is destroyed after
    // every one of them has unregistered.
    static RWFactory factory;
    return &factory;
}

void rwAddToFactory(RWUserCreator create, RWClassID id, const RWStringID& name)
{
    getRWFactory()->addFunction(create, id, name);
}

void rwRemoveFromFactory(RWClassID id) { getRWFactory()->removeFunction(id); }

void rwRemoveFromFactory(const RWStringID& name) { getRWFactory()->removeFunction(name); }

RWCollectable* rwCreateFromFactory(RWClassID id)
{
    // Fetching the function instead of calling create keeps a missing registration, which raises,
    // apart from a function that answers null, which is passed on.
    RWUserCreator function = getRWFactory()->getFunction(id);
    if (!function) {
        RWThrow(RWInternalErr(rwNoCreateMessage(id)));
    }
    return function();
}
