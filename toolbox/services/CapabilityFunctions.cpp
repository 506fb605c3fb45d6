/*
 * Offers the capability index as plain C functions. Each entry point wraps one CToolboxCap method
 * in a lambda and hands it to forward, which fetches the singleton and turns a missing instance or
 * an exception into 0. The index is released when the library unloads.
 */
#include "toolbox/services/CapabilityFunctions.h"

#include "toolbox/services/CToolboxCap.h"

namespace {

// The try block takes in Instance as well, since building the index can throw and no exception may
// leave through the C interface. A caller cannot tell this 0 from one the method answered.
template <typename R, typename F>
R forward(F&& call)
{
    try {
        CToolboxCap* cap = CToolboxCap::Instance();
        return cap ? call(*cap) : R {};
    } catch (...) {
        return R {};
    }
}

// Library unload releases the index.
__attribute__((destructor)) void releaseCapabilityData() { CToolboxCap::ExitInstance(); }

}  // namespace

int GetAllSupportedRealnames(CISStringList* list)
{
    return forward<int>([&](CToolboxCap& cap) { return cap.GetAllSupportedRealnames(list); });
}

uint32_t GetDataSize(const char* realName, uint32_t item)
{
    return forward<uint32_t>([&](CToolboxCap& cap) { return cap.GetDataSize(realName, item); });
}

int GetDataFromSPC(const char* realName, uint32_t item, void* buffer, uint32_t* size)
{
    return forward<int>([&](CToolboxCap& cap) { return cap.GetData(realName, item, buffer, size); });
}

int GetStrDataFromSPC(const char* realName, uint32_t item, char* buffer, uint32_t size)
{
    return forward<int>([&](CToolboxCap& cap) { return cap.GetStrData(realName, item, buffer, size); });
}

int LoadEventTableFromSPC(const char* realName, void* buffer, uint32_t* size)
{
    return forward<int>([&](CToolboxCap& cap) { return cap.GetData(realName, eCapItem_EventTable, buffer, size); });
}

uint32_t GetMibTypeFromSPC(const char* realName)
{
    return forward<uint32_t>([&](CToolboxCap& cap) { return cap.GetMibTypeFromSPC(realName); });
}

int GetRealnameFromModel(char* out, const char* model)
{
    return forward<int>([&](CToolboxCap& cap) { return cap.GetRealnameFromModel(out, model); });
}
