#pragma once
#include <cstdint>

struct MachineData;

// What a connection context asks of the bus that keeps it: how a port is
// reached and this machine's identity. The bus outlives its contexts.
class CContextOwner {
public:
    // The EnumPortType of a port.
    virtual uint32_t GetPrinterPortType(const char* printer, const char* port) = 0;
    // This machine's names and job ID, as query 202 answers them.
    virtual MachineData* GetMachineData() = 0;

protected:
    ~CContextOwner() = default;
};
