#include "toolbox/bus/pml/CValueCodec.h"

#include "toolbox/bus/pml/CPMLValueCodec.h"
#include "toolbox/bus/pml/CSnmpValueCodec.h"

std::unique_ptr<CValueCodec> CreateValueCodec(uint32_t mechanismType)
{
    switch (mechanismType) {
    case 3:  // local PML
    case 7:  // PML over DOT4
        return std::make_unique<CPMLValueCodec>();
    case 4:  // PML objects over SNMP
    case 5:  // raw SNMP values
        return std::make_unique<CSnmpValueCodec>();
    default:
        return nullptr;
    }
}
