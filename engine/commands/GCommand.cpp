/*
 * Holds what commands have in common: one counted reference to a state object, and how it is
 * attached, released, compared and stored. Attaching goes through attachState or the handle
 * itself, so the reference count follows each change. Derived classes choose their rule by calling
 * attachState for any object or attachStateOfKind for one kind only.
 */
#include "engine/commands/GCommand.h"

#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <utility>

GCommand::GCommand(MPersistentObject* state, const int32_t& key) : MPersistentClass(key), m_state(state) { }

// The root part is the copy's own: key 0 and the next serial number.
GCommand::GCommand(const GCommand& other) : MPersistentClass(), m_state(other.m_state) { }

GCommand& GCommand::operator=(const GCommand& other)
{
    // Only the state is taken over; the root part is left alone, so the target stays the same
    // object to anyone who finds it by key.
    m_state = other.m_state;
    return *this;
}

GCommand::~GCommand() = default;

bool GCommand::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* command = dynamic_cast<const GCommand*>(other);
    if (command == nullptr || command->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const MPersistentObject* mine = state();
    const MPersistentObject* theirs = command->state();
    // With at least one side null, the pointers are equal only when both are null.
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    return mine == theirs || mine->isEquivalent(theirs);
}

void GCommand::setState(MPersistentObject* state) { attachState(state); }

void GCommand::assignState(const MHandle<MPersistentObject>& state) { m_state = state; }

MPersistentObject* GCommand::releaseState()
{
    // The pointer must be read before the handle is emptied, as the handle forgets it afterwards.
    MPersistentObject* state = m_state.get();
    (void)m_state.reset(nullptr);
    return state;
}

MHandle<MPersistentObject> GCommand::getState() const { return m_state; }

void GCommand::discard(MPersistentObject* object)
{
    // A count above zero means another handle still holds the object, and deleting it would leave
    // that handle dangling.
    if (object != nullptr && object->references() == 0) delete object;
}

// The handle takes the new object before it lets the old one go.
void GCommand::attachState(MPersistentObject* state) { m_state = MHandle<MPersistentObject>(state); }

void GCommand::attachStateOfKind(MPersistentObject* state, RWClassID kind, const int32_t& key)
{
    if (state != nullptr && !state->isKindOf(kind)) {
        discard(state);
        return;
    }
    // The key is set only after the kind test, so a refused object that someone else holds keeps
    // its old key.
    if (state != nullptr) state->setKey(key);
    attachState(state);
}

MPersistentObject* GCommand::keyedState(MPersistentObject* given, const int32_t& key)
{
    if (given == nullptr) return new GState(key);
    // This changes the given object itself, so its other holders see the new key too.
    given->setKey(key);
    return given;
}

template <class Sink>
void GCommand::saveFields(Sink& sink) const
{
    sink << version() << m_state.get();
}

// Another version keeps the state as constructed.
template <class Source>
void GCommand::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The handle takes what was read even when the stream failed inside it.
    MHandle<MPersistentObject> state(static_cast<MPersistentObject*>(tryRecursiveRestore(
        source, [](const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; })));
    // On a failed stream the old state stays, and the local handle drops whatever was read when it
    // goes out of scope.
    if (source.good()) m_state = std::move(state);
}

template class MPersistentClass<GCommand, MPersistentObject, ClassID::GCommand>;
