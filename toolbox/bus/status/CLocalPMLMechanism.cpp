/*
 * Carries PML bytes over a directly opened port and keeps track of the port's link state. Opening
 * the port, at construction or through Reopen, refreshes m_linkState, and GetDeviceID answers only
 * while that state is eBidi_Level_Full. The base class calls Read and Write for a request, and
 * Reopen when a write fails. m_ioLock guards m_io and is not recursive, so the public operations
 * and Reopen take it, while QueryPortStatus and RefreshState must be called with it held.
 */
#include "toolbox/bus/status/CLocalPMLMechanism.h"

#include "platform/files/FileHandles.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/status/IoInterface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kScratchSize = 1024;
constexpr CBusClock::Duration kLocalReadRetryDelay(10);

std::unique_ptr<IoInterface> openPort(const char* portName)
{
    return IoInterface::CreateRaw(
        portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CLocalPMLMechanism::CLocalPMLMechanism(const char* portName) : CLocalPMLMechanism(portName, CBusClock::Steady()) { }

CLocalPMLMechanism::CLocalPMLMechanism(const char* portName, CBusClock& clock) : CPMLMechanism(portName, clock)
{
    std::lock_guard<std::mutex> lock(m_ioLock);
    m_io = openPort(portName);
    if (m_io) RefreshState();
}

CLocalPMLMechanism::~CLocalPMLMechanism() = default;

bool CLocalPMLMechanism::HasInterface() const
{
    std::lock_guard<std::mutex> lock(m_ioLock);
    return m_io != nullptr;
}

bool CLocalPMLMechanism::Reopen()
{
    std::lock_guard<std::mutex> lock(m_ioLock);
    // The old interface goes before the new one is opened: openPort asks for share mode 0, so a
    // handle still open on the port could make the new open fail.
    m_io.reset();
    m_io = openPort(GetName());
    if (m_io) RefreshState();
    return m_io != nullptr;
}

uint32_t CLocalPMLMechanism::QueryPortStatus()
{
    // Unknown stands unless the control succeeds with exactly one byte from 1 to 4, so a failed
    // query or a missing interface replaces an earlier state instead of keeping it.
    uint32_t state = eBidi_Level_Unknown;
    uint8_t status = 0;
    DWORD returned = 0;
    if (m_io && m_io->Control(ePortControl_Status, nullptr, 0, &status, 1, &returned, nullptr) && returned == 1) {
        switch (status) {
        case 1:
            state = eBidi_Level_None;
            break;
        case 2:
            state = eBidi_Level_Minimal;
            break;
        case 3:
            state = eBidi_Level_Moderate;
            break;
        case 4:
            state = eBidi_Level_Full;
            break;
        default:
            break;
        }
    }
    m_linkState = state;
    return state;
}

// A port that is not fully bidirectional may hold input that blocks its
// status; reading it once (and discarding it) lets the status settle.
uint32_t CLocalPMLMechanism::RefreshState()
{
    QueryPortStatus();
    if (m_io && m_linkState != eBidi_Level_Full) {
        std::vector<uint8_t> scratch(kScratchSize);
        DWORD read = 0;
        if (m_io->Read(scratch.data(), kScratchSize, &read, nullptr)) QueryPortStatus();
    }
    return m_linkState;
}

int CLocalPMLMechanism::GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char*)
{
    if (!buffer || !length || size == 0) return 0;
    std::memset(buffer, 0, size);
    *length = 0;
    std::lock_guard<std::mutex> lock(m_ioLock);
    if (!m_io || m_linkState != eBidi_Level_Full) return 0;
    std::vector<uint8_t> answer(size);
    DWORD returned = 0;
    // The answer starts with a 2-byte length, so 2 bytes or fewer hold no ID text.
    if (!m_io->Control(ePortControl_DeviceId, nullptr, 0, answer.data(), size, &returned, nullptr) || returned <= 2 ||
        returned > size)
        return 0;
    // With 52 bytes returned, 50 are copied and *length becomes 50. At most size - 2 bytes are
    // copied, so the zeros written above still terminate the text.
    std::memcpy(buffer, answer.data() + 2, returned - 2);
    *length = returned - 2;
    return 1;
}

int CLocalPMLMechanism::ResetIO()
{
    std::lock_guard<std::mutex> lock(m_ioLock);
    RefreshState();
    if (m_linkState == eBidi_Level_None) return 1;
    if (m_io && m_linkState != eBidi_Level_Full) {
        uint8_t answer = 0;
        DWORD returned = 0;
        return m_io->Control(ePortControl_Reset, nullptr, 0, &answer, 1, &returned, nullptr) && returned == 1 &&
                answer == 1
            ? 1
            : 0;
    }
    return 1;
}

int CLocalPMLMechanism::Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait)
{
    if (!buffer || !length) return 0;
    *length = 0;
    // Taken once before the loop, so empty reads do not push the deadline back.
    const CBusClock::Duration deadline = wait ? ReadDeadline() : CBusClock::Duration(0);
    for (;;) {
        DWORD read = 0;
        {
            // The lock covers one read and not the pause, so a device-ID query on another thread
            // can get in between attempts.
            std::lock_guard<std::mutex> lock(m_ioLock);
            if (!m_io || !m_io->Read(buffer, size, &read, nullptr)) return 0;
        }
        *length = read;
        const CBusClock::Duration now = Clock().Now();
        if (!wait || read != 0 || now >= deadline) return 1;
        // The pause is cut at the deadline: with 4 ms left it lasts 4 ms, and one last read
        // follows.
        Pause(std::min(now + kLocalReadRetryDelay, deadline));
    }
}

int CLocalPMLMechanism::Write(const uint8_t* buffer, uint32_t size, uint32_t* length)
{
    if (!buffer || !length) return 0;
    std::lock_guard<std::mutex> lock(m_ioLock);
    if (!m_io) return 0;
    DWORD written = 0;
    BOOL ok = m_io->Write(buffer, size, &written, nullptr);
    *length = written;
    // A short write counts as a failure, which makes the base class reopen the port and send the
    // whole message again.
    return ok && written == size ? 1 : 0;
}
