/*
 * Carries a status code together with a counted reference to the command that failed, and streams
 * both. Saving writes a presence flag ahead of the wrapped command, and restoring uses that flag
 * to decide whether an object follows. The handle m_command holds the reference through
 * construction, replacement and restore, and releaseCommand is the one way to let go without
 * deleting.
 */
#include "engine/commands/GErrorCommand.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <utility>

KV_REGISTER_CLASS(GErrorCommand);

GErrorCommand::GErrorCommand(uint16_t errorCode, GCommand* command, const int32_t& key)
    : MPersistentClass(key), m_errorCode(errorCode), m_command(command)
{ }

bool GErrorCommand::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The cast gives null for a null argument as well as for an unrelated class, so one test
    // covers both.
    const auto* error = dynamic_cast<const GErrorCommand*>(other);
    return error != nullptr && GCommand::isEquivalent(other) && error->m_errorCode == m_errorCode &&
        error->m_command == m_command;
}

uint16_t GErrorCommand::accept(GVisitor* visitor) { return visitor->visitErrorCommand(this); }

uint16_t GErrorCommand::setErrorCode(uint16_t code) { return std::exchange(m_errorCode, code); }

GErrorCommand* GErrorCommand::assignErrorCode(uint16_t code)
{
    m_errorCode = code;
    return this;
}

void GErrorCommand::setCommand(GCommand* command) { m_command = MHandle<GCommand>(command); }

GCommand* GErrorCommand::releaseCommand()
{
    // The pointer is read first because the reset empties the handle.
    GCommand* command = m_command.get();
    (void)m_command.reset(nullptr);
    return command;
}

template <class Sink>
void GErrorCommand::saveFields(Sink& sink) const
{
    sink << version() << m_errorCode << static_cast<int32_t>(m_command ? 1 : 0);
    if (m_command) sink << m_command.get();
}

// Another version keeps code and command as constructed; a flag other than 1
// leaves no wrapped command.
template <class Source>
void GErrorCommand::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint16_t code = 0;
    int32_t present = 0;
    source >> code >> present;
    if (!source.good()) return;
    MHandle<GCommand> command;
    if (present == 1) {
        // The handle takes what was read even when the stream failed inside it.
        command = MHandle<GCommand>(static_cast<GCommand*>(tryRecursiveRestore(
            source, [](const RWCollectable& c) { return dynamic_cast<const GCommand*>(&c) != nullptr; })));
        // Returning here drops the local handle and whatever it took, and leaves the old code and
        // command in place together.
        if (!source.good()) return;
    }
    m_errorCode = code;
    m_command = std::move(command);
}

template class MPersistentClass<GErrorCommand, GCommand, ClassID::GErrorCommand>;
