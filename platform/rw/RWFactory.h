#pragma once
#include "platform/rw/RWCollectable.h"
#include "platform/rw/RWStringID.h"

#include <map>
#include <mutex>

// Makes a new default object of one class; may answer null.
using RWUserCreator = RWCollectable* (*)();

// The process-wide table of collectable classes: create function, class ID
// and name. The first registration of an ID or a name is kept; later ones
// naming the same ID or name are ignored.
class RWFactory {
public:
    void addFunction(RWUserCreator create, RWClassID id, const RWStringID& name);
    void removeFunction(RWClassID id);
    void removeFunction(const RWStringID& name);

    // The registered create function, or null.
    RWUserCreator getFunction(RWClassID id) const;
    RWUserCreator getFunction(const RWStringID& name) const;
    // A new object of the class; null when none is registered or its create
    // function answers null. The caller owns it.
    RWCollectable* create(RWClassID id) const;
    RWCollectable* create(const RWStringID& name) const;
    // The ID registered under a name, or kRWCollectableID when none.
    RWClassID classID(const RWStringID& name) const;
    // The name registered for an ID, or an empty name.
    RWStringID stringID(RWClassID id) const;

private:
    struct Entry {
        RWUserCreator create;
        RWStringID name;
    };
    mutable std::mutex m_lock;
    std::map<RWClassID, Entry> m_byID;
    std::map<RWStringID, RWClassID> m_byName;
};

RWFactory* getRWFactory();

void rwAddToFactory(RWUserCreator create, RWClassID id, const RWStringID& name);
void rwRemoveFromFactory(RWClassID id);
void rwRemoveFromFactory(const RWStringID& name);
// A new object of a stored class ID for a restore: raises RWInternalErr with
// the no-create message when the ID has no create function; answers null when
// the create function does (a class that can only be restored in place).
RWCollectable* rwCreateFromFactory(RWClassID id);
