/*
 * Sends a job to a file on disk. The base class keeps the open, closed and aborted states and
 * writes the PJL framing through the virtual write below, so the file must be open before the base
 * open runs and must stay open until the base close has returned.
 */
#include "engine/foundation/GFileOutputChannel.h"

#include "platform/files/PathMapping.h"

GFileOutputChannel::GFileOutputChannel(const RWWString& path) : GOutputChannel(path) { }

GFileOutputChannel::~GFileOutputChannel()
{
    // Closing has to happen here: once this destructor is done m_file is gone, and a base
    // destructor could no longer reach these overrides.
    if (isOpen()) (void)close();
}

uint16_t GFileOutputChannel::open(const RWWString& jobName, int pjl)
{
    // isClosed() is also true for an aborted channel, so that state is refused by a test of its
    // own.
    if (!isClosed() || state() == eState_Aborted) return 1;
    resetWritten();
    m_file.clear();
    if (const auto path = kv::platform::hostPathOf(std::u16string_view(channelName().str())))
        m_file.open(*path, std::ios::out | std::ios::trunc | std::ios::binary);
    else
        m_file.setstate(std::ios::failbit);
    if (!m_file.good() || !m_file.is_open()) return 1;
    return GOutputChannel::open(jobName, pjl);
}

uint16_t GFileOutputChannel::write(const void* bytes, uint32_t length, uint32_t& written)
{
    written = 0;
    if (!isOpen()) return 1;
    // The count comes from the file position: 100 before and 356 after gives 256. A failed write
    // makes the second position -1 and the count 0; a good stream that cannot tell its position is
    // credited with the full length.
    const auto before = m_file.tellp();
    m_file.write(static_cast<const char*>(bytes), length);
    const auto after = m_file.tellp();
    if (before >= 0 && after >= before)
        written = static_cast<uint32_t>(after - before);
    else if (m_file.good())
        written = length;
    countWritten(written);
    return m_file.good() ? 0 : 1;
}

uint16_t GFileOutputChannel::close()
{
    if (GOutputChannel::close() != 0) return 1;
    // The last buffered bytes reach the file only here: a job whose tail
    // could not be written is not reported written.
    m_file.flush();
    const bool flushed = m_file.good();
    m_file.close();
    return flushed && !m_file.fail() ? 0 : 1;
}

uint16_t GFileOutputChannel::abort()
{
    if (m_file.is_open()) {
        m_file.flush();
        m_file.close();
    }
    setState(eState_Aborted);
    return 0;
}

bool GFileOutputChannel::isGood() const { return m_file.good(); }
