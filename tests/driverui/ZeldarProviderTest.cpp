// The Zeldar agent's provider: its stored form, its answers to the provider
// list, and the request descriptors it writes into the registry.
#include "driverui/GZeldarProvider.h"

#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "platform/registry/Registry.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string storedForm(const MPersistentObject& provider)
{
    std::ostringstream bytes;
    {
        RWbostream out(bytes);
        provider.saveGuts(out);
    }
    return bytes.str();
}

GZeldarProvider withRequests()
{
    GZeldarProvider provider;
    provider.requests().insert(new GPMLDescriptor(RWWString(u"hrMemorySize"), 4, RWCString("\x01\x02", 2)));
    provider.requests().insert(new GPMLDescriptor(RWWString(u"MODEL_NAME"), 1, RWCString()));
    provider.spareRequests().insert(new GPMLDescriptor(RWWString(u"spare"), 3, RWCString("x")));
    return provider;
}

TEST(ZeldarProviderTest, TheStoredFormRoundTripsAndAnotherVersionKeepsTheDefaults)
{
    const GZeldarProvider provider = withRequests();
    EXPECT_EQ(provider.isA(), 957);
    EXPECT_TRUE(provider.isKindOf(952));
    const std::string stored = storedForm(provider);
    EXPECT_EQ(stored.size(), size_t(provider.binaryStoreSize()));

    std::istringstream in(stored);
    RWbistream source(in);
    GZeldarProvider back;
    back.restoreGuts(source);
    EXPECT_TRUE(source.good());
    EXPECT_TRUE(back.isEquivalent(&provider));
    EXPECT_EQ(back.requests().entries(), 2u);
    EXPECT_EQ(back.spareRequests().entries(), 1u);
    EXPECT_EQ(storedForm(back), stored);

    // The version word follows the provider's own part (the spooler
    // provider's form less its version word): 2 is not ours.
    const size_t versionAt = storedForm(GSpoolerProvider()).size() - 4;
    std::string other = stored;
    other[versionAt] = 2;
    std::istringstream otherIn(other);
    RWbistream otherSource(otherIn);
    GZeldarProvider defaults;
    defaults.restoreGuts(otherSource);
    EXPECT_EQ(defaults.requests().entries(), 0u);
    EXPECT_EQ(defaults.spareRequests().entries(), 0u);
}

TEST(ZeldarProviderTest, ATruncatedFormChangesNothing)
{
    const std::string stored = storedForm(withRequests());
    const size_t versionAt = storedForm(GSpoolerProvider()).size() - 4;
    for (size_t cut = versionAt; cut < stored.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::istringstream in(stored.substr(0, cut));
        RWbistream source(in);
        GZeldarProvider target;
        target.spareRequests().insert(new GPMLDescriptor(RWWString(u"kept"), 1, RWCString("k")));
        target.restoreGuts(source);
        EXPECT_FALSE(source.good());
        EXPECT_EQ(target.requests().entries(), 0u);
        EXPECT_EQ(target.spareRequests().entries(), 1u);
    }
}

TEST(ZeldarProviderTest, OnlyDeviceQueriesConnectAndRequestsWithValuesAreWritten)
{
    kv::test::TempStateRoot root;
    GZeldarProvider provider = withRequests();
    EXPECT_EQ(provider.capabilities(), 0x10000u);
    EXPECT_EQ(provider.connect(3), 0);
    // No agent runs.
    EXPECT_EQ(provider.connect(0x10000), 0);
    EXPECT_EQ(provider.isConnected(), 0);

    EXPECT_EQ(provider.writeRequests(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Korvane\\KV Zeldar\\KvrdbObjects", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD type = 0, size = 8;
    BYTE bytes[8] = {};
    EXPECT_EQ(RegQueryValueExW(key, u"hrMemorySize", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), std::string("\x01\x02", 2));
    size = 8;
    EXPECT_NE(RegQueryValueExW(key, u"MODEL_NAME", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
