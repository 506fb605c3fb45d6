#pragma once
#include "engine/foundation/GOutputChannel.h"

#include <memory>

namespace kv::platform {
class OutputFile;
}

namespace kvprint {

class BackgroundWriter;

// An output channel into kvprint's output file: the job's bytes, framed by
// PJL when asked, go into the file a batch at a time on a thread of their
// own while the generator goes on, and are all in it once the channel is
// closed, aborted or gone. The file outlives the channel and is made whole
// by kvprint after the job; a failed write stays in the file for kvprint to
// tell, and the channel's writes fail from then on.
class FileJobChannel final : public GOutputChannel {
public:
    FileJobChannel(const RWWString& name, kv::platform::OutputFile& file);
    ~FileJobChannel() override;

    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override;
    [[nodiscard]] uint16_t close() override;
    [[nodiscard]] uint16_t abort() override;
    bool isGood() const override;

private:
    std::unique_ptr<BackgroundWriter> m_writer;
};

}  // namespace kvprint
