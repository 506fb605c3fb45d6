/*
 * Checks how a context keeps its printer entries and its use count, first on a bare CContext and
 * then through tickets from the Bus singleton. The counting tests go just past 65536, where a
 * count held in 16 bits would wrap and make a context look unused while it still has holders.
 */
#include "toolbox/bus/CContext.h"

#include "toolbox/bus/Bus.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

PrinterPortInfo contextEntry(const char* printer, const char* port)
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::strcpy(p.FriendlyName, printer);
    std::strcpy(p.RealName, "KV Quillmark Q30/Q80");
    std::strcpy(p.PortName, port);
    p.TailTag = kPortInfoTailTag;
    return p;
}

}  // namespace

TEST(CContextTest, AnEntryIsKeptOnceHoweverOftenItComes)
{
    const PrinterPortInfo first = contextEntry("Quill A", "LPT1:");
    const PrinterPortInfo second = contextEntry("Quill B", "LPT1:");
    CContext context(first, nullptr);
    for (int i = 0; i < 1000; ++i) {
        // The constructor already holds this entry, so even the first call adds nothing and still
        // returns 1.
        EXPECT_EQ(context.AddPortInfo(first), 1);
        EXPECT_EQ(context.AddPortInfo(second), 1);
    }
    EXPECT_EQ(context.PortInfoCount(), 2u);
    EXPECT_EQ(context.MatchPrinter("Quill B", nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(CContextTest, TheUseCountIsNotCutTo16Bits)
{
    CContext context(contextEntry("Quill", "LPT1:"), nullptr);
    // Construction takes no reference of its own. A 16-bit count would stand at 1 after 0x10001
    // calls, and the Release below would report 0.
    for (uint32_t i = 0; i < 0x10001; ++i)
        ASSERT_TRUE(context.AddRef());
    EXPECT_EQ(context.GetRefCount(), 0x10001u);
    EXPECT_EQ(context.Release(), 0x10000u);
}

TEST(CContextTest, A65537thTicketLeavesTheContextToItsFirstHolder)
{
    kv::test::TempStateRoot root;
    Bus* bus = Bus::Instance();
    ASSERT_NE(bus, nullptr);
    PrinterPortInfo entry = contextEntry("Quill", "LPT1:");
    const uint32_t ticket = bus->GetTicket(&entry);
    ASSERT_NE(ticket, 0u);
    // With the first call this makes 0x10001 uses of one ticket; the next loop gives back 0x10000,
    // which leaves one.
    for (uint32_t i = 0; i < 0x10000; ++i)
        ASSERT_EQ(bus->GetTicket(&entry), ticket);
    for (uint32_t i = 0; i < 0x10000; ++i)
        ASSERT_EQ(bus->ClearTicket(ticket), 1);
    // The first holder's ticket still names the context.
    uint32_t trapClass = 0, second = 0;
    EXPECT_EQ(bus->GetLastTrap(ticket, &trapClass, &second), 1);
    EXPECT_EQ(bus->ClearTicket(ticket), 1);
    EXPECT_EQ(bus->ClearTicket(ticket), 0);
    Bus::DeleteInstance();
}
