// A library whose entries the dynamic-library tests call by name. Each entry
// takes its arguments as one array.
#include <cstdint>

extern "C" {

void* KvEntrySum(void* const* arguments)
{
    return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(arguments[0]) + reinterpret_cast<intptr_t>(arguments[1]));
}

void* KvEntryCount(void* const* arguments) { return reinterpret_cast<void*>(intptr_t(arguments == nullptr ? 0 : 1)); }
}
