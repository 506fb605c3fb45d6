/*
 * Follows print jobs from GSpoolerProvider's channels into the spooler, and checks how the
 * provider itself is stored. The fixture sets up a printer and registers the provider with the
 * shared GProviderList; a test then gets a channel from the list or directly from the provider,
 * opens it, writes, and closes or aborts. SpoolerControl::jobs() shows what arrived. Provider and
 * channel calls answer 0 for success here, unlike detect() and the settings setters, which answer
 * 1.
 */
#include "engine/foundation/GSpoolerProvider.h"

#include "engine/foundation/GFileOutputChannel.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"
#include "tests/engine/foundation/HostFactoryFixture.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using kv::platform::SpoolerControl;

class GSpoolerProviderTest : public kv::test::HostFactoryFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its state surrounds the printer
        // and the registration.
        HostFactoryFixture::SetUp();
        kv::platform::spooler::PrinterRecord printer;
        printer.name = m_printer.printerName();
        printer.portName = u"LPT1:";
        printer.driverName = u"KV Laser 9";
        SpoolerControl::putPrinter(printer);
        // The list is a singleton and receives the address of a fixture member. TearDown() must
        // therefore unregister it before the member is destroyed, or the next test would meet a
        // stale entry.
        ASSERT_EQ(GProviderList::instance().registerProvider(&m_provider, "Basic Spooler"), 0);
    }
    void TearDown() override
    {
        (void)GProviderList::instance().unregisterProvider("Basic Spooler");
        HostFactoryFixture::TearDown();
    }
    GSpoolerProvider m_provider;
};

TEST_F(GSpoolerProviderTest, APrinterContextGetsASpooledJob)
{
    std::unique_ptr<GOutputChannel> channel(
        GProviderList::instance().createChannel(&m_printer, RWWString(u"LPT1:"), 0));
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->isGood());
    // The second argument 1 asks for the PJL job wrapper; the tests that pass 0 get their bytes
    // through unchanged.
    ASSERT_EQ(channel->open(RWWString(u"Quarterly \"Report\"\n"), 1), 0);
    uint32_t written = 0;
    ASSERT_EQ(channel->write("\x1b*page", 6, written), 0);
    ASSERT_EQ(channel->close(), 0);

    const auto jobs = SpoolerControl::jobs(m_printer.printerName());
    ASSERT_EQ(jobs.size(), 1u);
    // The spooler keeps the document name as given, while the PJL name drops the quotes and the
    // newline, which would break the quoted string.
    EXPECT_EQ(jobs[0].document, u"Quarterly \"Report\"\n");
    EXPECT_EQ(jobs[0].state, kv::platform::SpooledJobState::eQueued);
    const std::string expected = "\x1b%-12345X@PJL JOB NAME=\"Quarterly Report\"\r\n\x1b*page"
                                 "\x1b%-12345X@PJL EOJ NAME=\"Quarterly Report\"\r\n\x1b%-12345X";
    EXPECT_EQ(std::string(jobs[0].bytes.begin(), jobs[0].bytes.end()), expected);
    // The count includes the wrapper: 101 bytes in all, of which the caller wrote 6.
    EXPECT_EQ(channel->bytesWritten(), expected.size());
}

TEST_F(GSpoolerProviderTest, AnAbortedJobKeepsItsBytesAndIsNotQueued)
{
    std::unique_ptr<GOutputChannel> channel(m_provider.createChannel(&m_printer, "Basic Spooler", 0, RWWString()));
    ASSERT_EQ(channel->open(RWWString(u"Doc"), 0), 0);
    uint32_t written = 0;
    ASSERT_EQ(channel->write("abc", 3, written), 0);
    ASSERT_EQ(channel->abort(), 0);
    // Aborting succeeds yet leaves the channel no longer good, and the job stays listed with the
    // bytes already written.
    EXPECT_FALSE(channel->isGood());
    const auto jobs = SpoolerControl::jobs(m_printer.printerName());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, kv::platform::SpooledJobState::eAborted);
    EXPECT_EQ(std::string(jobs[0].bytes.begin(), jobs[0].bytes.end()), "abc");
}

TEST_F(GSpoolerProviderTest, AnUnknownPrinterCannotBeOpened)
{
    kv::host::HostPrinterContext nowhere(u"No Such Printer");
    std::unique_ptr<GOutputChannel> channel(m_provider.createChannel(&nowhere, "Basic Spooler", 0, RWWString()));
    // Creating the channel does not check the printer; the failure appears at open(), which
    // answers 1 and leaves the channel closed.
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->open(RWWString(u"Doc"), 1), 1);
    EXPECT_TRUE(channel->isClosed());
}

TEST_F(GSpoolerProviderTest, WithoutAContextTheJobGoesToAFile)
{
    const auto path = m_root.path() / "out.prn";
    std::unique_ptr<GOutputChannel> channel(
        GProviderList::instance().createChannel(nullptr, RWWString(kv::platform::utf8ToUtf16(path.string())), 0));
    // With no printer context, the name argument serves as a file path. The cast confirms the kind
    // of channel, since the base pointer would not show it.
    ASSERT_NE(dynamic_cast<GFileOutputChannel*>(channel.get()), nullptr);
    ASSERT_EQ(channel->open(RWWString(u"Doc"), 0), 0);
    uint32_t written = 0;
    ASSERT_EQ(channel->write("raw", 3, written), 0);
    ASSERT_EQ(channel->close(), 0);
    EXPECT_EQ(kv::test::fileBytes(path), "raw");
}

TEST(GSpoolerProviderStoreTest, StoresItsVersionAfterTheProviderPart)
{
    GSpoolerProvider provider;
    provider.setKey(9);
    EXPECT_EQ(provider.capabilities(), 3u);
    EXPECT_TRUE(provider.isKindOf(953));
    EXPECT_TRUE(provider.isKindOf(952));
    EXPECT_TRUE(provider.isKindOf(751));
    EXPECT_TRUE(provider.isEquivalent(&provider));
    // Equivalence here means identity: even a copy with the same key does not count as equivalent.
    const GSpoolerProvider other(provider);
    EXPECT_FALSE(provider.isEquivalent(&other));

    std::ostringstream bytes;
    {
        RWbostream out(bytes);
        provider.saveGuts(out);
    }
    const std::string stored = bytes.str();
    // The root part, then the provider's and the spooler provider's version words.
    ASSERT_GE(stored.size(), 8u);
    // Two little-endian words of 1. The explicit length 8 keeps the literal from ending at its
    // first NUL.
    EXPECT_EQ(stored.substr(stored.size() - 8), std::string("\x01\0\0\0\x01\0\0\0", 8));
    // The announced size has to match what saveGuts() really writes.
    EXPECT_EQ(stored.size(), size_t(provider.binaryStoreSize()));

    std::istringstream in(stored);
    RWbistream source(in);
    GSpoolerProvider back;
    back.restoreGuts(source);
    EXPECT_TRUE(source.good());
    // The key lies in the root part, so getting 9 back shows that part was restored.
    EXPECT_EQ(back.key(), 9);
}

}  // namespace
