/*
 * Keeps written bytes in memory so that a test can read them back, and refuses writes once a
 * chosen number of them has been reached.
 */
#pragma once
#include "engine/foundation/GOutputChannel.h"

#include <cstdint>
#include <vector>

// A memory channel that can fail from a given write on, and counts writes
// and isClosed polls.
class PdlTestChannel : public GOutputChannel {
public:
    explicit PdlTestChannel(int failFromWrite = 0, uint16_t failStatus = 0)
        : GOutputChannel(u"test"), m_failFromWrite(failFromWrite), m_failStatus(failStatus)
    { }

    uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
    {
        ++writes;
        written = 0;
        // The counter already includes this write, so with failFromWrite 2 the first write is
        // stored and the second returns the status, with nothing stored and written left at 0.
        if (m_failFromWrite != 0 && writes >= m_failFromWrite) return m_failStatus;
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + length);
        written = length;
        countWritten(length);
        return 0;
    }
    bool isClosed() const override
    {
        ++polls;
        return false;
    }
    bool isGood() const override { return true; }

    std::vector<uint8_t> data;
    int writes = 0;
    mutable int polls = 0;

private:
    int m_failFromWrite;
    uint16_t m_failStatus;
};
