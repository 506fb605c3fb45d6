/*
 * Answers the driver server's requests for job contexts and output channels from whatever the
 * setters last stored.
 */
#include "tools/kvprint/PrintHost.h"

#include "engine/host/HostServerKey.h"
#include "tools/kvprint/FileJobChannel.h"
#include "tools/kvprint/PrintJobContext.h"

namespace kvprint {

GDriver* PrintHost::createDeviceObject(const GServerKey& key)
{
    const auto* printer = dynamic_cast<const kv::host::HostServerKey*>(&key);
    // The context copies the values, so later setters don't reach it; another key type gets null.
    return printer ? new PrintJobContext(*printer, m_documentValues, m_documentGroups, m_watermark) : nullptr;
}

GOutputChannel* PrintHost::createOutputChannel(GHostContext* context, const RWWString& name, uint32_t flags)
{
    // A file job ignores the context and flags.
    if (m_file != nullptr) return new FileJobChannel(name, *m_file);
    return HostOSFactory::createOutputChannel(context, name, flags);
}

}  // namespace kvprint
