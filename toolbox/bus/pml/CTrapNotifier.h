#pragma once
#include <cstdint>

// Receives the objects and values of printer traps on behalf of a status
// engine. Calls arrive on the bus manager's worker thread.
class CTrapNotifier {
public:
    virtual ~CTrapNotifier() = default;

    // 1 when traps arrive as PML messages, 0 for SNMP (which is polled).
    virtual int IsPML() const = 0;

    // One trapped object: its identifier bytes (no element header) and its
    // value, the value's bytes taken big-endian into 32 bits.
    virtual int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t valueLength) = 0;
};
