/*
 * Picks the status mechanism class for a type value and constructs it; the caller owns the result.
 */
#include "toolbox/bus/status/StatusMechanisms.h"

#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/status/CDot4PMLMechanism.h"
#include "toolbox/bus/status/CLocalPMLMechanism.h"
#include "toolbox/bus/status/CNetworkMechanism.h"

std::unique_ptr<CStatusMechanism> CreateStatusMechanism(
    uint32_t type, const char* portName, const char* community, const char* snmpPortName, uint32_t snmpAddressType)
{
    try {
        switch (type) {
        case eStatus_LocalPML:
            return std::make_unique<CLocalPMLMechanism>(portName);
        // Both types get the same class, and the type itself is not passed on to it.
        case eStatus_NetworkPML:
        case eStatus_RawSNMP:
            return std::make_unique<CNetworkMechanism>(portName, community, snmpPortName, snmpAddressType);
        case eStatus_Dot4PML:
            return std::make_unique<CDot4PMLMechanism>(portName);
        default:
            return nullptr;
        }
    } catch (...) {
        // An exception from a constructor ends here, so the caller has a single failure to test
        // for.
        return nullptr;
    }
}
