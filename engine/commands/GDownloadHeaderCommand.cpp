/*
 * Compares, dispatches and streams a command whose own data is one header index. restoreFields
 * reads the version word and the signed 32-bit index in the order saveFields writes them.
 */
#include "engine/commands/GDownloadHeaderCommand.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDownloadHeaderCommand);

bool GDownloadHeaderCommand::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class test comes first because it makes the static_cast below valid.
    return other != nullptr && other->isA() == isA() &&
        static_cast<const GDownloadHeaderCommand*>(other)->m_headerIndex == m_headerIndex &&
        GCommand::isEquivalent(other);
}

uint16_t GDownloadHeaderCommand::accept(GVisitor* visitor) { return visitor->visitDownloadHeaderCommand(this); }

template <class Sink>
void GDownloadHeaderCommand::saveFields(Sink& sink) const
{
    sink << version() << m_headerIndex;
}

template <class Source>
void GDownloadHeaderCommand::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t headerIndex = 0;
    source >> headerIndex;
    // The index is replaced only after a good read, so a failed stream leaves the previous value.
    if (source.good()) m_headerIndex = headerIndex;
}

template class MPersistentClass<GDownloadHeaderCommand, GCommand, ClassID::GDownloadHeaderCommand>;
