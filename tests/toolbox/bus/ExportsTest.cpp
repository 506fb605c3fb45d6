// The plain functions of both libraries must be found by name in the built
// shared objects, with C linkage.
#include "toolbox/bus/BusRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

void expectExports(const char* library, std::initializer_list<const char*> names)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : names)
        EXPECT_NE(dlsym(handle, name), nullptr) << library << ": " << name;
    dlclose(handle);
}

}  // namespace

TEST(ExportsTest, BusFunctionsAreExported)
{
    expectExports(KVBUS_PATH,
        {
            "BusGetTicket",
            "BusClearTicket",
            "BusConnect",
            "BusDisconnect",
            "BusStartBusMan",
            "BusStartInterBusMan",
            "BusStartStatusSystem",
            "BusStopStatusSystem",
            "BusAddEvent",
            "BusDeleteEvent",
            "BusClearEventList",
            "BusRespondToEvent",
            "BusQueryPrinter",
            "BusEnumPrinterPortList",
            "BusDestroyPrinterPortList",
            "BusEnableTrap",
            "BusDisableTrap",
            "DllEntryPoint",
            "_ZN14_EventDataInfoaSERKS_",  // _EventDataInfo::operator=
            "_ZN3Bus9_instanceE",
            "_ZN3Bus5hInstE",
        });
}

TEST(ExportsTest, CapabilityFunctionsAreExported)
{
    expectExports(KVSVC_PATH,
        {
            "GetAllSupportedRealnames",
            "GetDataSize",
            "GetDataFromSPC",
            "GetStrDataFromSPC",
            "LoadEventTableFromSPC",
            "GetMibTypeFromSPC",
            "GetRealnameFromModel",
            "_ZN14_EventDataInfoaSERKS_",
            "_ZN11CToolboxCap9_instanceE",
        });
}

TEST(ExportsTest, CFunctionsWorkThroughTheirNames)
{
    void* bus = dlopen(KVBUS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bus, nullptr) << dlerror();
    using ClearTicket = int (*)(uint32_t);
    using GetTicket = uint32_t (*)(PrinterPortInfo*);
    auto clearTicket = reinterpret_cast<ClearTicket>(dlsym(bus, "BusClearTicket"));
    auto getTicket = reinterpret_cast<GetTicket>(dlsym(bus, "BusGetTicket"));
    ASSERT_TRUE(clearTicket && getTicket);
    EXPECT_EQ(clearTicket(12345), 0);
    EXPECT_EQ(getTicket(nullptr), 0u);
    dlclose(bus);

    void* svc = dlopen(KVSVC_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(svc, nullptr) << dlerror();
    using GetMib = uint32_t (*)(const char*);
    auto getMib = reinterpret_cast<GetMib>(dlsym(svc, "GetMibTypeFromSPC"));
    ASSERT_NE(getMib, nullptr);
    EXPECT_EQ(getMib("KV Quillmark Q80 PCL 5C"), 2048u);
    dlclose(svc);
}
