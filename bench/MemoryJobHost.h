#pragma once
#include "bench/MemoryChannel.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "tools/kvprint/PrintJobContext.h"

#include <utility>
#include <vector>

namespace bench {

// The platform services of the Linux host, making kvprint's job contexts for
// one driver data file, with jobs into memory; `values` go into each
// document's settings.
class MemoryJobHost final : public kv::host::HostOSFactory {
public:
    explicit MemoryJobHost(const char16_t* modelFile, kvprint::PrintJobContext::DocumentValues values = {})
        : m_modelFile(modelFile), m_values(std::move(values))
    { }
    GDriver* createDeviceObject(const GServerKey& key) override
    {
        const auto* printer = dynamic_cast<const kv::host::HostServerKey*>(&key);
        return printer ? new kvprint::PrintJobContext(*printer, m_values) : nullptr;
    }
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = RWWString(m_modelFile); }
    GOutputChannel* createOutputChannel(GHostContext*, const RWWString&, uint32_t) override
    {
        return new MemoryChannel(data);
    }
    std::vector<uint8_t> data;

private:
    const char16_t* m_modelFile;
    kvprint::PrintJobContext::DocumentValues m_values;
};

}  // namespace bench
