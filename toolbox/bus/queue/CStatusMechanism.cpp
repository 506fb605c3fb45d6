/*
 * Gives mechanisms their shared defaults: a bounded name, submission through the process's
 * CBusMan, and a device ID query that fails.
 */
#include "toolbox/bus/queue/CStatusMechanism.h"

#include "toolbox/bus/queue/CBusMan.h"
#include "toolbox/bus/queue/CBusRequest.h"

#include <cstring>

CStatusMechanism::CStatusMechanism(const char* name)
{
    if (!name) return;
    size_t length = strnlen(name, kNameSize - 1);
    // m_name starts zeroed, so at most 255 copied bytes leave a terminator.
    std::memcpy(m_name, name, length);
}

bool CStatusMechanism::Submit(CBusRequest& request)
{
    return CBusMan::Instance().Submit(request) == 1 && request.Result() != 0;
}

int CStatusMechanism::GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char*)
{
    if (buffer && size) buffer[0] = 0;
    if (length) *length = 0;
    return 0;
}
