#pragma once
#include "engine/host/HostOSFactory.h"
#include "tools/kvprint/PrintJobContext.h"

namespace kv::platform {
class OutputFile;
}

namespace kvprint {

// The Linux host's platform services as kvprint uses them: the driver server
// gets kvprint's job contexts, and a job goes into the output file kvprint
// opened, or, when there is none, to the printer's spooler queue (the
// host's own channel).
class PrintHost final : public kv::host::HostOSFactory {
public:
    GDriver* createDeviceObject(const GServerKey& key) override;
    GOutputChannel* createOutputChannel(GHostContext* context, const RWWString& name, uint32_t flags) override;

    // The file the jobs go into from now on; null sends them to the spooler.
    // The file outlives its use here.
    void setOutputFile(kv::platform::OutputFile* file) { m_file = file; }
    // The document values of the job contexts made from now on.
    void setDocumentValues(PrintJobContext::DocumentValues values) { m_documentValues = std::move(values); }
    void setDocumentGroups(PrintJobContext::DocumentGroups groups) { m_documentGroups = std::move(groups); }
    void setWatermark(std::optional<WatermarkChoice> watermark) { m_watermark = std::move(watermark); }

private:
    kv::platform::OutputFile* m_file = nullptr;
    PrintJobContext::DocumentValues m_documentValues;
    PrintJobContext::DocumentGroups m_documentGroups;
    std::optional<WatermarkChoice> m_watermark;
};

}  // namespace kvprint
