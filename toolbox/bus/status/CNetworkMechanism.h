#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <cstdint>
#include <memory>

class CValueCodec;

// PML objects, or raw values, of a network printer over SNMP.
class KVBUS_API CNetworkMechanism : public CStatusMechanism {
public:
    static constexpr size_t kCommunitySize = 64;
    static constexpr size_t kAddressSize = 256;

    // address and addressKind as FindNetworkPrinter answered them.
    CNetworkMechanism(const char* portName, const char* community, const char* address, uint32_t addressKind);
    ~CNetworkMechanism() override;

    // Gets (0) any object, sets (4) integer objects, with a PMLObjectRequest
    // payload; the value comes back in the payload.
    [[nodiscard]] bool Execute(CBusRequest& request) override;
    // The device ID object read by its full identifier.
    int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName) override;

private:
    char m_community[kCommunitySize] = {};
    char m_address[kAddressSize] = {};
    uint32_t m_addressKind;
    std::unique_ptr<CValueCodec> m_codec;
};
