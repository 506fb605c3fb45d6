#pragma once
#include "engine/foundation/GOutputChannel.h"

#include <fstream>

// An output channel that writes the job into the file named by the channel
// name, truncated at open. Destroying an open channel closes it with its PJL
// end framing; abort closes the file without it.
class GFileOutputChannel final : public GOutputChannel {
public:
    explicit GFileOutputChannel(const RWWString& path);
    ~GFileOutputChannel() override;

    [[nodiscard]] uint16_t open(const RWWString& jobName, int pjl) override;
    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override;
    [[nodiscard]] uint16_t close() override;
    [[nodiscard]] uint16_t abort() override;
    bool isGood() const override;

private:
    std::ofstream m_file;
};
