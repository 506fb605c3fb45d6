/*
 * Collects small writes in one buffer and passes larger ones straight to the target, keeping the
 * bytes in order by flushing first. The buffer holds one class and flag at a time; a non-zero
 * status means failure and stops the write.
 */
#include "engine/foundation/GPassThroughSink.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPassThroughTarget.h"

#include <algorithm>
#include <cstring>

uint16_t GPassThroughSink::flush()
{
    if (m_count == 0) return 0;
    const uint32_t count = m_count;
    // The count is reset before handing on, so a block the target refuses is dropped, not sent
    // again by the next flush.
    m_count = 0;
    return handOn(m_buffer.data(), count, m_classID, m_withState);
}

uint16_t GPassThroughSink::write(const void* bytes, uint32_t length, RWClassID classID, int withState)
{
    if (m_count != 0 && (classID != m_classID || withState != m_withState)) {
        if (const uint16_t status = flush()) return status;
    }
    if (m_count == 0) {
        m_classID = classID;
        m_withState = withState;
    }
    if (length > kLargestBuffered) {
        if (const uint16_t status = flush()) return status;
        return handOn(static_cast<const uint8_t*>(bytes), length, classID, withState);
    }
    // With 6000 bytes held, 5300 more would make 11300, above 11264, so the held bytes go first.
    if (m_count + length > kBufferSize) {
        if (const uint16_t status = flush()) return status;
        m_classID = classID;
        m_withState = withState;
    }
    if (length != 0) std::memcpy(m_buffer.data() + m_count, bytes, length);
    m_count += length;
    return 0;
}

bool GPassThroughSink::accepts(RWClassID classID) const { return classID == ClassID::GPassThroughCommand; }

uint16_t GPassThroughSink::handOn(const uint8_t* bytes, uint32_t length, RWClassID classID, int withState)
{
    if (target() == nullptr) return 1;
    do {
        const uint32_t part = std::min(length, kLargestHandOn);
        // 70000 bytes go as 65535 and then 4465, so each part fits the 16-bit length.
        if (const uint16_t status = target()->passThrough(bytes, static_cast<uint16_t>(part), classID, withState, 1, 0))
            return status;
        bytes += part;
        length -= part;
    } while (length != 0);
    return 0;
}
