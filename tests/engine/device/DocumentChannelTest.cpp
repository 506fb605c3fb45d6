/*
 * Checks which host context a channel provider is asked for when OpenDocumentChannel opens the
 * channel of a document start. The fixture registers a recording provider, opens the channel for a
 * fresh device and returns the context that was noted. One test sets the context directly; the
 * other saves a start and reads it back with driver server hooks in place, then without them. The
 * provider list and the hooks are reached through static accessors, so each test has to undo its
 * changes to them.
 */
#include "engine/device/DocumentChannel.h"

#include "engine/commands/GDocumentStart.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/GHostContext.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/MHandle.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kv::test::FileForm;

// Discards the data but reports the full length as written with status 0, so a caller sees neither
// a short write nor an error.
class QuietChannel final : public GOutputChannel {
public:
    explicit QuietChannel(const RWWString& name) : GOutputChannel(name) { }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        written = length;
        return 0;
    }
    bool isGood() const override { return true; }
};

// A channel provider that remembers the host context each channel was made
// for.
class ContextRecorder final : public GProvider {
public:
    ContextRecorder* newSpecies() const override { return new ContextRecorder; }
    ContextRecorder* copy() const override { return new ContextRecorder(*this); }
    uint32_t capabilities() const override { return 1; }
    GOutputChannel* createChannel(GHostContext* context, const RWCString&, uint32_t, const RWWString& name) override
    {
        // A null context is recorded too, which keeps "asked with null" apart from "not asked at
        // all".
        asked.push_back(context);
        return new QuietChannel(name);
    }
    // Used for comparing addresses only; the contexts are not owned.
    std::vector<GHostContext*> asked;
};

// The least a concrete peripheral needs here: it sends nothing and serves as the device that
// receives the output channel.
class ChannelUser final : public GPeripheral {
public:
    ChannelUser* newSpecies() const override { return new ChannelUser; }
    ChannelUser* copy() const override { return new ChannelUser(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }
};

char gContextStorage;
// Only an address to compare with. No GJobContext exists behind it, so nothing may read through
// the pointer.
GJobContext* const kContext = reinterpret_cast<GJobContext*>(&gContextStorage);
// Must differ from 0, which the contextHandle hook below answers for a context it does not know.
constexpr uint32_t kContextHandle = 0x2A;
GHostContext gPrinterHost;

class DocumentChannelTest : public ::testing::Test {
protected:
    // The list gets the address of a fixture member, so TearDown has to unregister it before the
    // fixture is destroyed.
    void SetUp() override { ASSERT_EQ(GProviderList::instance().registerProvider(&m_recorder, "Recorder"), 0); }
    void TearDown() override
    {
        (void)GProviderList::instance().unregisterProvider("Recorder");
        // Without this reset, hooks installed by one test would still answer in the next.
        GDriverServerHooks::current() = {};
    }
    // Opens the channel of `start` for a fresh device and answers the host
    // context the provider was asked for.
    GHostContext* channelContextOf(GDocumentStart& start)
    {
        // Starts the count afresh, so the size of 1 expected below covers this one opening even
        // when a test calls the helper twice.
        m_recorder.asked.clear();
        ChannelUser device;
        EXPECT_EQ(OpenDocumentChannel(device, start), 0);
        // Device and start must hold the same channel object, not two channels of the same name.
        EXPECT_EQ(device.outputChannel(), start.outputChannel());
        EXPECT_EQ(m_recorder.asked.size(), 1u);
        // Null can mean a null context or no request; the size check above tells the two apart.
        return m_recorder.asked.empty() ? nullptr : m_recorder.asked.front();
    }

    ContextRecorder m_recorder;
};

TEST_F(DocumentChannelTest, TheChannelIsMadeForTheHostContextTheStartCarries)
{
    GHostContext host;
    const struct {
        const char* name;
        GHostContext* given;
    } cases[] = {
        {"given by the maker", &host},
        {"none", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MHandle<GDocumentStart> start(new GDocumentStart(u"Doc", u"out", kContext, 0));
        start->setHostContext(c.given);
        EXPECT_EQ(channelContextOf(*start), c.given);
    }
}

// The host context is not stored: a start read back names it again through
// the driver server, as it names its job context.
TEST_F(DocumentChannelTest, AStoredStartReadsBackWithTheHostContextOfItsJobContext)
{
    GDriverServerHooks& hooks = GDriverServerHooks::current();
    // The hooks form a round trip: kContext becomes 0x2A, 0x2A becomes kContext again, and that
    // leads to &gPrinterHost. They must be installed before the save below, because the saved form
    // depends on them as well.
    hooks.contextHandle = [](const GJobContext* c) { return c == kContext ? kContextHandle : 0u; };
    hooks.lookupContext = [](uint32_t h) { return h == kContextHandle ? kContext : nullptr; };
    hooks.hostContextOf = [](const GJobContext* c) { return c == kContext ? &gPrinterHost : nullptr; };

    FileForm file;
    const MHandle<GDocumentStart> start(new GDocumentStart(u"Doc", u"out", kContext, 0));
    // No host context was set on this start, so &gPrinterHost can reach the restored one only
    // through hostContextOf.
    const std::string bytes = file.save(start.get());
    const std::unique_ptr<GDocumentStart> restored = file.restore<GDocumentStart>(bytes);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->jobContext(), kContext);
    EXPECT_EQ(channelContextOf(*restored), &gPrinterHost);

    // Without a driver server neither comes back.
    hooks = {};
    // Restores the very same bytes, so the emptied hooks are the only difference from the first
    // restore.
    const std::unique_ptr<GDocumentStart> orphan = file.restore<GDocumentStart>(bytes);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->hostContext(), nullptr);
    EXPECT_EQ(channelContextOf(*orphan), nullptr);
}

}  // namespace
