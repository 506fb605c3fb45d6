#pragma once
#include "engine/foundation/GOutputChannel.h"

namespace kv::platform {
class OutputFile;
}

namespace kvprint {

// An output channel into kvprint's output file: the job's bytes, framed by
// PJL when asked, go into the file as the generator hands them over. The
// file outlives the channel and is made whole by kvprint after the job; a
// failed write stays in the file for kvprint to tell.
class FileJobChannel final : public GOutputChannel {
public:
    FileJobChannel(const RWWString& name, kv::platform::OutputFile& file);

    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override;
    bool isGood() const override;

private:
    kv::platform::OutputFile& m_file;
};

}  // namespace kvprint
