#include "toolbox/bus/pml/CSnmpValueCodec.h"

#include "toolbox/bus/pml/CPMLValueCodec.h"
#include "toolbox/bus/pml/PMLTypes.h"

int32_t CSnmpValueCodec::DecodeValue(
    std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength) const
{
    // Signed integers arrive as SNMP integers and are never passed here.
    if (type == ePMLType_SignedInteger) return ePMLResult_InvalidArgument;
    return DecodePMLValue(bytes, type, output, outputLength);
}
