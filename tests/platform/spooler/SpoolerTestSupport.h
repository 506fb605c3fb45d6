#pragma once
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::test {
using namespace kv::platform;

// An 8-byte aligned buffer, as the heap gives callers of the spooler.
struct QueryBuffer {
    std::vector<uint64_t> storage;
    DWORD needed = 0;
    DWORD returned = 0;
    LPBYTE data() { return reinterpret_cast<LPBYTE>(storage.data()); }
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(storage.data());
    }
};

// Makes a sized spooler call the way the system's callers do: first with no
// buffer to learn the size (which must fail with ERROR_INSUFFICIENT_BUFFER
// unless nothing is needed), then with a buffer of exactly that size.
// `call(buffer, size, &needed, &returned)` answers the call's BOOL.
template <class Call>
QueryBuffer query(Call call)
{
    QueryBuffer q;
    SetLastError(0);
    BOOL first = call(nullptr, 0, &q.needed, &q.returned);
    if (q.needed > 0) {
        EXPECT_FALSE(first);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    q.storage.assign((q.needed + 7) / 8 + 1, 0);
    EXPECT_TRUE(call(q.data(), q.needed, &q.needed, &q.returned));
    return q;
}

// True when [p, p + bytes) lies inside the buffer's first `size` bytes.
inline bool inside(QueryBuffer& q, const void* p, size_t bytes)
{
    auto* begin = q.data();
    auto* at = static_cast<const uint8_t*>(p);
    return at >= begin && at + bytes <= begin + q.needed;
}

// A spooler on a private state root with one driver installed, so printers
// can be added.
class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installDriver(u"KV Laser 9")); }

    static BOOL installDriver(std::u16string name)
    {
        std::u16string env = u"Windows NT x86", path = u"KVRNDR.DLL", data = u"KVDATA.DAT", config = u"KVDRVUI.DLL";
        DRIVER_INFO_3W info {};
        info.pName = name.data();
        info.pEnvironment = env.data();
        info.pDriverPath = path.data();
        info.pDataFile = data.data();
        info.pConfigFile = config.data();
        return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
    }

    // Adds a printer and closes the handle AddPrinter gives. An empty data
    // type leaves the spooler's default.
    static BOOL addPrinter(std::u16string name, std::u16string port = u"LPT1:", DWORD attributes = 0,
        std::u16string share = u"", std::u16string driver = u"KV Laser 9", std::u16string dataType = u"")
    {
        PRINTER_INFO_2W info {};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        info.pDatatype = dataType.empty() ? nullptr : dataType.data();
        info.pShareName = share.empty() ? nullptr : share.data();
        info.Attributes = attributes;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (!h) return FALSE;
        return ClosePrinter(h);
    }

    static HANDLE open(std::u16string name, DWORD access = 0)
    {
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, access};
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &h, access ? &defaults : nullptr)) << GetLastError();
        return h;
    }

    TempStateRoot m_root;
};

}  // namespace kv::test
