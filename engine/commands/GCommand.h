#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

class GVisitor;

// Everything the rendering side asks of a printer travels down the device
// chain as a command. Inside a device it reaches code by double dispatch:
// the device hands itself to accept, which calls the device's visit hook for
// the command's class. A command carries one counted reference to the state
// attached to it, which a device files before it sees the command.
//
// A copy gets key 0 and a serial number of its own and shares the state
// object; assignment keeps the target's key and serial number. Stored form
// after the root part: version word 1, then the state as an object reference
// (nil without one).
class GCommand : public MPersistentClass<GCommand, MPersistentObject, ClassID::GCommand> {
public:
    GCommand() = default;
    explicit GCommand(const int32_t& key) : MPersistentClass(key) { }
    // Attaches `state` as it stands (one reference; kind and key untouched).
    GCommand(MPersistentObject* state, const int32_t& key);
    GCommand(const GCommand& other);
    GCommand& operator=(const GCommand& other);
    ~GCommand() override;

    // Same class and key, and both without a state, sharing one, or holding
    // equivalent ones.
    bool isEquivalent(const MPersistentObject* other) const override;

    virtual int32_t isCommand() const { return 1; }
    // Attaches an object the caller gives up, in place of the current state,
    // which loses this command's reference. An object of a kind the class
    // refuses is deleted at once (unless someone else still holds it) and the
    // current state stays. Null leaves the command without a state.
    virtual void setState(MPersistentObject* state);
    // Attaches the handle's object with one more reference, whatever its kind
    // and key.
    virtual void assignState(const MHandle<MPersistentObject>& state);
    // Detaches the state and answers it, never deleting it: when this command
    // held its last reference the caller owns it. Null without a state.
    [[nodiscard]] virtual MPersistentObject* releaseState();
    // The state with one more reference; empty without one.
    virtual MHandle<MPersistentObject> getState() const;
    // Makes the command independent of memory its creator only lent it.
    virtual void ownData() { }
    // Calls the visitor hook for this command's class and answers
    // its status (0: success); classes without a hook answer 0 untouched.
    [[nodiscard]] virtual uint16_t accept(GVisitor* visitor) = 0;
    // 1 when a command list's own operations inserted, removed or replaced a
    // child since it was made or read back; leaves answer 0.
    virtual int32_t hasChangedChildren() const { return 0; }

    // The attached state, not referenced for the caller; null for none.
    MPersistentObject* state() const { return m_state.get(); }
    MHandle<MPersistentObject> stateHandle() const { return m_state; }

    static uint32_t version() { return 1; }

protected:
    // Deletes an object handed to this command that it refuses, unless
    // some holder still keeps it alive.
    static void discard(MPersistentObject* object);
    // Attaches `state` without any kind check.
    void attachState(MPersistentObject* state);
    // The setState of the classes that take one kind of state only: null or
    // a kind of `kind` is attached under `key`; anything else is discarded
    // and the current state stays.
    void attachStateOfKind(MPersistentObject* state, RWClassID kind, const int32_t& key);
    // `given` under `key`, or a new empty GState with that key for null.
    static MPersistentObject* keyedState(MPersistentObject* given, const int32_t& key);

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    MHandle<MPersistentObject> m_state;
};

extern template class MPersistentClass<GCommand, MPersistentObject, ClassID::GCommand>;
