#include "engine/commands/GCommand.h"

#include "engine/foundation/ClassIDs.h"

GCommand::GCommand(MPersistentObject* state, const int32_t& key) : MPersistentObject(key), m_state(state) { }

GCommand::GCommand(const GCommand& other) : MPersistentObject(), m_state(other.m_state) { }

GCommand& GCommand::operator=(const GCommand& other)
{
    if (this != &other) m_state = other.m_state;
    return *this;
}

RWClassID GCommand::isA() const { return ClassID::GCommand; }

bool GCommand::isKindOf(RWClassID id) const { return id == ClassID::GCommand || MPersistentObject::isKindOf(id); }

void GCommand::setState(MPersistentObject* state) { m_state = state; }
