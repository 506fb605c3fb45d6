#pragma once
#include "engine/foundation/GOutputChannel.h"
#include "platform/win/WinTypes.h"

#include <string>

namespace kv::host {

// An output channel into the spooler: open starts a raw job on the printer
// under the job name, the bytes go to the job as they are written, close ends
// the job (it is then queued) and abort cancels it, keeping what was written.
// Destroying an open channel closes it.
class SpoolOutputChannel final : public GOutputChannel {
public:
    // Write status for a failed or short spooler write.
    static constexpr uint16_t kWriteFailed = 5;

    SpoolOutputChannel(std::u16string printerName, const RWWString& channelName);
    ~SpoolOutputChannel() override;

    [[nodiscard]] uint16_t open(const RWWString& jobName, int pjl) override;
    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override;
    [[nodiscard]] uint16_t close() override;
    [[nodiscard]] uint16_t abort() override;
    bool isGood() const override;

    DWORD jobId() const { return m_jobId; }

private:
    void closePrinter();

    std::u16string m_printerName;
    HANDLE m_printer = nullptr;
    DWORD m_jobId = 0;
};

}  // namespace kv::host
