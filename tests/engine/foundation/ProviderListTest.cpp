/*
 * Checks the process-wide GProviderList: registering under a name, finding, counting by capability
 * flags, and having channels and device queries made. The list picks a provider by its capability
 * mask and calls its createChannel or createContext with the name it was registered under; what
 * comes back belongs to the caller. The list is shared by the tests of the process and refers to
 * providers that live in the test bodies, so a test must not leave its names behind.
 */
#include "engine/foundation/GProviderList.h"

#include "engine/foundation/GDeviceQuery.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class NullChannel final : public GOutputChannel {
public:
    explicit NullChannel(const RWWString& name) : GOutputChannel(name) { }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        written = length;
        return 0;
    }
    bool isGood() const override { return true; }
};

// A provider with fixed capabilities that makes a channel unless told not to
// and remembers the registered name it was asked under.
class TestProvider final : public GProvider {
public:
    explicit TestProvider(uint32_t caps, bool makes = true) : m_caps(caps), m_makes(makes) { }
    TestProvider* newSpecies() const override { return new TestProvider(m_caps, m_makes); }
    TestProvider* copy() const override { return new TestProvider(*this); }
    uint32_t capabilities() const override { return m_caps; }
    GOutputChannel* createChannel(
        GHostContext*, const RWCString& registeredName, uint32_t, const RWWString& channelName) override
    {
        // Noted before the decision, so a test can see that a provider was asked even when it made
        // nothing.
        askedAs = registeredName.str();
        return m_makes ? new NullChannel(channelName) : nullptr;
    }
    std::string askedAs;

private:
    uint32_t m_caps;
    bool m_makes;
};

// A query that answers what it was made with and counts its destructions.
class TestQuery final : public GDeviceQuery {
public:
    // The counter is held by reference and has to outlive the query.
    TestQuery(GProvider* provider, void* device, const RWWString& name, int& destroyed)
        : GDeviceQuery(provider, device, name), m_destroyed(destroyed)
    { }
    ~TestQuery() override { ++m_destroyed; }
    int isAvailable() const override { return 1; }
    uint16_t query(MPersistentObject*, uint32_t flags) override { return static_cast<uint16_t>(flags); }

private:
    int& m_destroyed;
};

// A context provider that makes a query over the argument it is given, named
// after the registered name it was asked under.
class QueryProvider final : public GProvider {
public:
    QueryProvider* newSpecies() const override { return new QueryProvider; }
    QueryProvider* copy() const override { return new QueryProvider; }
    uint32_t capabilities() const override { return 0x10000; }
    GDeviceQuery* createContext(GHostContext*, const RWCString& registeredName, uint32_t, void* argument) override
    {
        const std::string name = registeredName.str();
        // Widening char by char is right for the ASCII names used here; other text would need a
        // real conversion.
        const std::u16string wide(name.begin(), name.end());
        // The query refers back to this provider and its counter, so the provider has to outlive
        // it.
        return new TestQuery(this, argument, RWWString(wide.data(), wide.size()), destroyed);
    }
    int destroyed = 0;
};

// Every test leaves the process-wide list as it found it.
class ProviderListTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The providers are locals of the test body and already gone here, so a name left
        // registered would give the next test a dangling pointer. A test that registers a further
        // name must add it here or remove it itself, as is done with "a".
        for (const char* name : {"A", "B", "C", "D"})
            (void)list().unregisterProvider(name);
    }
    static GProviderList& list() { return GProviderList::instance(); }
};

TEST_F(ProviderListTest, CapabilitiesDecideTheLists)
{
    TestProvider channels(3), both(3 | 0x10000), none(0);
    EXPECT_EQ(list().registerProvider(&channels, "A"), 0);
    EXPECT_EQ(list().registerProvider(&both, "B"), 0);
    EXPECT_EQ(list().registerProvider(&none, "C"), 0);  // accepted, but in neither list
    EXPECT_EQ(list().findProvider("A"), &channels);
    EXPECT_EQ(list().findProvider("B"), &both);
    EXPECT_EQ(list().findProvider("C"), nullptr);
    EXPECT_EQ(list().countSupporting(1), 2u);
    EXPECT_EQ(list().countSupporting(0x10000), 1u);
    // A provider in both lists counts once for each list asked.
    EXPECT_EQ(list().countSupporting(0x10001), 2u);
}

TEST_F(ProviderListTest, ANameIsRegisteredOnce)
{
    TestProvider first(3), second(3);
    ASSERT_EQ(list().registerProvider(&first, "A"), 0);
    EXPECT_EQ(list().registerProvider(&second, "A"), 1);
    EXPECT_EQ(list().findProvider("A"), &first);
    EXPECT_EQ(list().registerProvider(&second, "a"), 0);  // names compare exactly
    (void)list().unregisterProvider("a");
    EXPECT_EQ(list().unregisterProvider("A"), 0);
    EXPECT_EQ(list().findProvider("A"), nullptr);
}

TEST_F(ProviderListTest, ChannelsComeFromTheFirstProviderThatSupportsTheFlagsAndMakesOne)
{
    TestProvider narrow(3), refuses(7, false), wide(7);
    ASSERT_EQ(list().registerProvider(&narrow, "A"), 0);
    ASSERT_EQ(list().registerProvider(&refuses, "B"), 0);
    ASSERT_EQ(list().registerProvider(&wide, "C"), 0);

    std::unique_ptr<GOutputChannel> any(list().createChannel(nullptr, RWWString(u"out"), 0));
    // Flags of 0 ask for nothing, so the first provider registered already qualifies.
    EXPECT_EQ(narrow.askedAs, "A");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->channelName().str(), u"out");

    std::unique_ptr<GOutputChannel> kind4(list().createChannel(nullptr, RWWString(u"out"), 4));
    ASSERT_NE(kind4, nullptr);
    // A's 3 lacks bit 4 and is passed over. B has it but makes nothing, so the list goes on to C.
    EXPECT_EQ(refuses.askedAs, "B");
    EXPECT_EQ(wide.askedAs, "C");

    // No mask registered here holds 8 or 0x10000, so both calls end with null.
    EXPECT_EQ(list().createChannel(nullptr, RWWString(u"out"), 8), nullptr);
    EXPECT_EQ(list().createContext(nullptr, nullptr, 0x10000), nullptr);
}

TEST_F(ProviderListTest, AContextProviderHandsOutItsQuery)
{
    QueryProvider provider;
    ASSERT_EQ(list().registerProvider(&provider, "D"), 0);
    int device = 0;
    std::unique_ptr<GDeviceQuery> query(list().createContext(nullptr, &device, 0x10000));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->provider(), &provider);
    EXPECT_EQ(query->device(), &device);
    EXPECT_EQ(query->name(), RWWString(u"D"));
    EXPECT_TRUE(query->firstString().isNull());
    EXPECT_TRUE(query->secondString().isNull());
    // The accessor returns a reference, so the string is filled in place.
    query->secondString() = "Model 5";
    EXPECT_EQ(query->secondString(), RWCString("Model 5"));
    EXPECT_EQ(query->query(nullptr, 1), 1);

    // The caller owns the query: deleting it through the base runs the
    // derived destructor once.
    query.reset();
    EXPECT_EQ(provider.destroyed, 1);
    EXPECT_EQ(list().createContext(nullptr, &device, 0x20000), nullptr);
}

TEST(GProviderTest, SupportsOnlyItsOwnFlags)
{
    const TestProvider provider(3);
    // All the flags asked for must be present: 7 fails because 3 lacks bit 4, although the other
    // two bits match, while 0 passes with nothing to check.
    EXPECT_TRUE(provider.supports(0));
    EXPECT_TRUE(provider.supports(3));
    EXPECT_FALSE(provider.supports(4));
    EXPECT_FALSE(provider.supports(7));
    EXPECT_TRUE(provider.isKindOf(952));
    EXPECT_TRUE(provider.isKindOf(751));
    // Equivalence is not identity here: even the same object answers false.
    EXPECT_FALSE(provider.isEquivalent(&provider));
}

}  // namespace
