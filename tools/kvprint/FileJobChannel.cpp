#include "tools/kvprint/FileJobChannel.h"

#include "tools/kvprint/BackgroundWriter.h"

namespace kvprint {

FileJobChannel::FileJobChannel(const RWWString& name, kv::platform::OutputFile& file)
    : GOutputChannel(name), m_writer(std::make_unique<BackgroundWriter>(file))
{ }

FileJobChannel::~FileJobChannel() = default;

uint16_t FileJobChannel::write(const void* bytes, uint32_t length, uint32_t& written)
{
    written = 0;
    if (!isOpen() || !m_writer->write(bytes, length)) return 1;
    written = length;
    countWritten(written);
    return 0;
}

uint16_t FileJobChannel::close()
{
    const uint16_t status = GOutputChannel::close();
    return m_writer->flush() ? status : 1;
}

uint16_t FileJobChannel::abort()
{
    const uint16_t status = GOutputChannel::abort();
    (void)m_writer->flush();
    return status;
}

bool FileJobChannel::isGood() const { return !m_writer->failed(); }

}  // namespace kvprint
