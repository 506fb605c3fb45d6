#pragma once
#include "engine/host/HostOSFactory.h"

namespace kvprint {

// The Linux host's platform services as kvprint uses them: the driver server
// gets kvprint's job contexts, and a job goes either to the printer's spooler
// queue (the host's own channel) or, when printing to a file, into the file
// its output name gives.
class PrintHost final : public kv::host::HostOSFactory {
public:
    explicit PrintHost(bool toFile) : m_toFile(toFile) { }

    GDriver* createDeviceObject(const GServerKey& key) override;
    GOutputChannel* createOutputChannel(GHostContext* context, const RWWString& name, uint32_t flags) override;

private:
    bool m_toFile;
};

}  // namespace kvprint
