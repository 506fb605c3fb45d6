/*
 * Opens a document for visitors and carries a borrowed job context across storage. Since a pointer
 * cannot be stored, saving turns it into a handle through the driver server hooks, and restoring
 * looks that handle up again. The host context is not stored but derived from the job context
 * found.
 */
#include "engine/commands/GDocumentStart.h"

#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDocumentStart);

// The host context stays null here until setHostContext or a restore sets it.
GDocumentStart::GDocumentStart(
    const RWWString& documentName, const RWWString& outputName, GJobContext* jobContext, const int32_t& key)
    : MPersistentClass(documentName, outputName, key), m_jobContext(jobContext)
{ }

GDocumentStart::GDocumentStart(const RWWString& documentName, const RWWString& outputName, GJobContext* jobContext,
    MPersistentObject* state, const int32_t& key)
    : MPersistentClass(documentName, outputName, state, key), m_jobContext(jobContext)
{ }

bool GDocumentStart::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // A null object fails this cast, so it is answered false before the base rule runs.
    const auto* start = dynamic_cast<const GDocumentStart*>(other);
    return start != nullptr && start->m_jobContext == m_jobContext && GDocumentCommand::isEquivalent(other);
}

uint16_t GDocumentStart::accept(GVisitor* visitor) { return visitor->visitDocumentStart(this); }

template <class Sink>
void GDocumentStart::saveFields(Sink& sink) const
{
    sink << version() << static_cast<int32_t>(m_jobContext != nullptr ? 1 : 0);
    // Flag 0 ends the record, and the reader stops there too without expecting a handle.
    if (m_jobContext == nullptr) return;
    const auto handle = GDriverServerHooks::current().contextHandle;
    // Without the hook a 0 is still written, since flag 1 promises a handle: the record is then
    // version 1, flag 1, handle 0.
    sink << (handle != nullptr ? handle(m_jobContext) : uint32_t {0});
}

// A flag other than 1 keeps the job context as constructed.
template <class Source>
void GDocumentStart::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t present = 0;
    source >> present;
    if (!source.good() || present != 1) return;
    uint32_t handle = 0;
    source >> handle;
    if (!source.good()) return;
    const GDriverServerHooks& hooks = GDriverServerHooks::current();
    m_jobContext = hooks.lookupContext != nullptr ? hooks.lookupContext(handle) : nullptr;
    // Runs even when the lookup gave null, so the hook can be handed a null job context.
    m_hostContext = hooks.hostContextOf != nullptr ? hooks.hostContextOf(m_jobContext) : nullptr;
}

template class MPersistentClass<GDocumentStart, GDocumentCommand, ClassID::GDocumentStart>;
