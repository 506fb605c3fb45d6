/*
 * Passes a job's bytes to the output file and counts them only when the file took them; a closed
 * channel or a failed write answers 1 with nothing written.
 */
#include "tools/kvprint/FileJobChannel.h"

#include "platform/files/OutputFile.h"

namespace kvprint {

FileJobChannel::FileJobChannel(const RWWString& name, kv::platform::OutputFile& file)
    : GOutputChannel(name), m_file(file)
{ }

uint16_t FileJobChannel::write(const void* bytes, uint32_t length, uint32_t& written)
{
    written = 0;
    if (!isOpen() || !m_file.write(bytes, length)) return 1;
    written = length;
    countWritten(written);
    return 0;
}

bool FileJobChannel::isGood() const { return !m_file.failed(); }

}  // namespace kvprint
