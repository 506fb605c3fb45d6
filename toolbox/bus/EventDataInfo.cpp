#include "toolbox/bus/BusRecords.h"

// Both KVBUS and KVSVC export this assignment.
_EventDataInfo& _EventDataInfo::operator=(const _EventDataInfo& other)
{
    Value1 = other.Value1;
    Value2 = other.Value2;
    return *this;
}
