#include "toolbox/bus/status/CLocalPMLMechanism.h"

#include "platform/files/FileHandles.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/status/IoInterface.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kScratchSize = 1024;
constexpr auto kReadRetryDelay = std::chrono::milliseconds(10);

}  // namespace

CLocalPMLMechanism::CLocalPMLMechanism(const char* portName) : CPMLMechanism(portName)
{
    m_io = IoInterface::CreateRaw(
        portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_io) RefreshState();
}

CLocalPMLMechanism::~CLocalPMLMechanism() = default;

uint32_t CLocalPMLMechanism::QueryPortStatus()
{
    m_linkState = eBidi_Level_Unknown;
    if (!m_io) return m_linkState;
    uint8_t status = 0;
    DWORD returned = 0;
    if (m_io->Control(ePortControl_Status, nullptr, 0, &status, 1, &returned, nullptr) && returned == 1) {
        switch (status) {
        case 1:
            m_linkState = eBidi_Level_None;
            break;
        case 2:
            m_linkState = eBidi_Level_Minimal;
            break;
        case 3:
            m_linkState = eBidi_Level_Moderate;
            break;
        case 4:
            m_linkState = eBidi_Level_Full;
            break;
        default:
            m_linkState = eBidi_Level_Unknown;
            break;
        }
    }
    return m_linkState;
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
    if (!m_io || m_linkState != eBidi_Level_Full) return 0;
    std::vector<uint8_t> answer(size);
    DWORD returned = 0;
    if (!m_io->Control(ePortControl_DeviceId, nullptr, 0, answer.data(), size, &returned, nullptr) || returned <= 2 ||
        returned > size)
        return 0;
    std::memcpy(buffer, answer.data() + 2, returned - 2);
    *length = returned - 2;
    return 1;
}

int CLocalPMLMechanism::ResetIO()
{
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

// With wait, a port that keeps answering with no bytes is asked again every
// 10 ms until the mechanism's time-out, the longest a request may take.
int CLocalPMLMechanism::Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait)
{
    if (!buffer || !length || !m_io) return 0;
    *length = 0;
    DWORD read = 0;
    BOOL ok = m_io->Read(buffer, size, &read, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetTimeout());
    while (wait && ok && read == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kReadRetryDelay);
        ok = m_io->Read(buffer, size, &read, nullptr);
    }
    *length = read;
    return ok ? 1 : 0;
}

int CLocalPMLMechanism::Write(const uint8_t* buffer, uint32_t size, uint32_t* length)
{
    if (!buffer || !length || !m_io) return 0;
    DWORD written = 0;
    BOOL ok = m_io->Write(buffer, size, &written, nullptr);
    *length = written;
    return ok && written == size ? 1 : 0;
}
