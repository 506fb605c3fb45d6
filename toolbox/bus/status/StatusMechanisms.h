#pragma once
#include <cstdint>
#include <memory>

class CStatusMechanism;

// The mechanism for a status mechanism value: local PML (3), network PML and
// raw SNMP (4, 5) and DOT4 PML (7); null for every other value and where the
// transport cannot be made.
std::unique_ptr<CStatusMechanism> CreateStatusMechanism(
    uint32_t type, const char* portName, const char* community, const char* snmpPortName, uint32_t snmpAddressType);
