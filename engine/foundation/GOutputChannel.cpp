/*
 * Runs the life of a channel (closed, open, closed again or aborted) and frames the job with PJL
 * when asked. The header and trailer go out through the same virtual write as the job data, so a
 * derived channel must be ready to take bytes before it calls open here and until close here
 * returns.
 */
#include "engine/foundation/GOutputChannel.h"

#include "engine/foundation/StringConversion.h"

namespace {

constexpr char kUniversalExit[] = "\x1b%-12345X";

}  // namespace

GOutputChannel::GOutputChannel(const RWWString& channelName) : m_channelName(channelName) { }

uint16_t GOutputChannel::open(const RWWString& jobName, int pjl)
{
    // Only a closed channel can be opened; after an abort it stays unusable.
    if (m_state != eState_Closed) return 1;
    m_jobName = pjlJobName(jobName);
    m_pjl = pjl != 0;
    // Set before the header is written, because a derived write may refuse bytes while the channel
    // is not open.
    m_state = eState_Open;
    if (!m_pjl) return 0;
    return writeAll(std::string(kUniversalExit) + "@PJL JOB NAME=\"" + m_jobName.str() + "\"\r\n");
}

bool GOutputChannel::isClosed() const { return m_state != eState_Open; }

uint16_t GOutputChannel::writeString(const RWCString& text, uint32_t& written)
{
    return write(text.data(), static_cast<uint32_t>(text.length()), written);
}

uint16_t GOutputChannel::close()
{
    if (m_state != eState_Open) return 1;
    uint16_t status = 0;
    if (m_pjl)
        status =
            writeAll(std::string(kUniversalExit) + "@PJL EOJ NAME=\"" + m_jobName.str() + "\"\r\n" + kUniversalExit);
    // Changed only after the trailer, which still needs an open channel.
    m_state = eState_Closed;
    return status;
}

uint16_t GOutputChannel::abort()
{
    // In this base version an open channel still gets its trailer before it is marked aborted.
    if (m_state == eState_Open) (void)close();
    m_state = eState_Aborted;
    return 0;
}

RWCString GOutputChannel::pjlJobName(const RWWString& jobName)
{
    RWCString narrow;
    WideToNarrow(jobName, narrow);
    std::string kept;
    for (char c : narrow.str()) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be dropped as
        // control characters. A quote is dropped because it would end the quoted PJL name: a"b
        // becomes ab.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"') continue;
        // Tested after the skip, so dropped bytes do not count towards the limit.
        if (kept.size() == kMaxJobNameBytes) break;
        kept += c;
    }
    return RWCString(std::move(kept));
}

uint16_t GOutputChannel::writeAll(const RWCString& text)
{
    uint32_t written = 0;
    const uint16_t status = writeString(text, written);
    // A short write counts as a failure even when the status is 0.
    return status != 0 || written < text.length() ? 1 : 0;
}
