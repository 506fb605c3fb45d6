// The device contexts tracked between document events: one driver object
// per printer handle from CREATEDCPRE to DELETEDC, the driver server's
// registrations that go with them, and the library's second load while any
// context is tracked.
#include "driverui/GDocumentEventTable.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Each test gets a fresh table over the harness's library. Tests send events through event() and
// compare three things: the object the work was given, the table's count and the driver server's
// count.
class DocumentEventTableTest : public kv::test::DriverObjectHarness {
protected:
    void SetUp() override
    {
        DriverObjectHarness::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked for here before its library is used.
        if (HasFatalFailure()) return;
        m_table = std::make_unique<GDocumentEventTable>(m_library);
    }
    void TearDown() override
    {
        // The table goes first, since it may still track driver objects whose printer handles are
        // closed next and whose server the harness takes down last.
        m_table.reset();
        for (HANDLE printer : m_printers)
            ClosePrinter(printer);
        DriverObjectHarness::TearDown();
    }

    HANDLE openPrinter()
    {
        // The handle is noted so that TearDown closes it; tests do not close it themselves.
        m_printers.push_back(open(kPrinter));
        return m_printers.back();
    }

    // Runs one event whose work answers `answer` and notes the object it
    // was given.
    int event(HANDLE printer, int code, int answer = DOCUMENTEVENT_SUCCESS)
    {
        // Cleared before each event, so a null afterwards means that the work was not called.
        m_given = nullptr;
        return m_table->dispatch(printer, code, [&](GNTPrinterInterface& driver) {
            m_given = &driver;
            return answer;
        });
    }

    std::unique_ptr<GDocumentEventTable> m_table;
    std::vector<HANDLE> m_printers;
    // Not owned, and only compared by address: after a deletion event the object it points to may
    // be gone.
    GNTPrinterInterface* m_given = nullptr;
};

TEST_F(DocumentEventTableTest, AContextKeepsItsDriverObjectFromCreationToDeletion)
{
    HANDLE printer = openPrinter();
    // The spooled flag is combined with the event code, and the table must still see a creation in
    // it.
    EXPECT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE | DOCUMENTEVENT_SPOOLED), DOCUMENTEVENT_SUCCESS);
    GNTPrinterInterface* created = m_given;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(m_table->count(), 1u);
    EXPECT_NE(m_table->selfReference(), nullptr);
    EXPECT_EQ(m_server->driverCount(), 1u);

    // The 7 is an arbitrary answer, which shows that the work's result is handed back unchanged.
    EXPECT_EQ(event(printer, DOCUMENTEVENT_STARTDOC, 7), 7);
    EXPECT_EQ(m_given, created);

    EXPECT_EQ(event(printer, DOCUMENTEVENT_DELETEDC), DOCUMENTEVENT_SUCCESS);
    // The deletion's work still runs on the tracked object, which is given up only afterwards.
    EXPECT_EQ(m_given, created);
    EXPECT_EQ(m_table->count(), 0u);
    EXPECT_EQ(m_table->selfReference(), nullptr);
    EXPECT_EQ(m_server->driverCount(), 0u);

    // The next context takes the second load again.
    EXPECT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE), DOCUMENTEVENT_SUCCESS);
    EXPECT_NE(m_table->selfReference(), nullptr);
    EXPECT_EQ(event(printer, DOCUMENTEVENT_DELETEDC), DOCUMENTEVENT_SUCCESS);
}

TEST_F(DocumentEventTableTest, ASecondCreationGivesUpTheObjectItReplaces)
{
    HANDLE printer = openPrinter();
    ASSERT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE), DOCUMENTEVENT_SUCCESS);
    // The second creation comes on the same handle with no deletion between. The table's count
    // would be 1 even if the first object leaked, so the server's count is checked as well.
    ASSERT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(m_table->count(), 1u);
    EXPECT_EQ(m_server->driverCount(), 1u) << "the replaced registration is released";
    EXPECT_EQ(event(printer, DOCUMENTEVENT_DELETEDC), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(m_server->driverCount(), 0u);
}

TEST_F(DocumentEventTableTest, EventsThatFindNoObjectFailAndCallNothing)
{
    HANDLE printer = openPrinter();
    const struct {
        const char* what;
        HANDLE printer;
        int code;
    } cases[] = {
        {"a deletion of an untracked context", printer, DOCUMENTEVENT_DELETEDC},
        {"another event of an untracked context", printer, DOCUMENTEVENT_STARTDOC},
        {"a creation on a handle the spooler does not know", reinterpret_cast<HANDLE>(uintptr_t {0x7FFF0001}),
            DOCUMENTEVENT_CREATEDCPRE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(event(c.printer, c.code), DOCUMENTEVENT_FAILURE);
        EXPECT_EQ(m_given, nullptr);
        // The counts are checked in each case because the cases share one table, and an entry left
        // by one would let a later one find an object.
        EXPECT_EQ(m_table->count(), 0u);
        EXPECT_EQ(m_server->driverCount(), 0u);
    }
}

TEST_F(DocumentEventTableTest, ACreationTheObjectDoesNotSupportIsNotTracked)
{
    HANDLE printer = openPrinter();
    // The driver object has to exist before its work can answer, so it is made, asked and then
    // dropped again with its registration because the answer was not success.
    EXPECT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_UNSUPPORTED), DOCUMENTEVENT_UNSUPPORTED);
    EXPECT_NE(m_given, nullptr);
    EXPECT_EQ(m_table->count(), 0u);
    EXPECT_EQ(m_table->selfReference(), nullptr);
    EXPECT_EQ(m_server->driverCount(), 0u);

    // Nor is one that failed, or whose work throws.
    EXPECT_EQ(event(printer, DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_FAILURE), DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(m_table->count(), 0u);
    EXPECT_EQ(m_server->driverCount(), 0u);

    // Dispatched directly because the work in event() cannot throw. The exception must end inside
    // dispatch and come back as a failure.
    EXPECT_EQ(m_table->dispatch(printer, DOCUMENTEVENT_CREATEDCPRE,
                  [](GNTPrinterInterface&) -> int { throw std::runtime_error("refused"); }),
        DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(m_table->count(), 0u);
    EXPECT_EQ(m_server->driverCount(), 0u);
}

TEST_F(DocumentEventTableTest, ContextsSharingABucketAreTrackedApart)
{
    // Two printer handles whose values fall into the same bucket.
    std::map<uintptr_t, HANDLE> byBucket;
    HANDLE first = nullptr, second = nullptr;
    // Opens printers until one's handle leaves the same remainder as an earlier one's, as the
    // values v and v + kBuckets would. The earlier handle becomes the first, and all of them stay
    // open until TearDown.
    for (int i = 0; i < 64 && second == nullptr; ++i) {
        HANDLE printer = openPrinter();
        const uintptr_t bucket = reinterpret_cast<uintptr_t>(printer) % GDocumentEventTable::kBuckets;
        if (auto found = byBucket.find(bucket); found != byBucket.end()) {
            first = found->second;
            second = printer;
        }
        byBucket[bucket] = printer;
    }
    // Without a colliding pair the rest would prove nothing about shared buckets, so the test
    // stops here.
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(event(first, DOCUMENTEVENT_CREATEDCPRE), DOCUMENTEVENT_SUCCESS);
    GNTPrinterInterface* firstDriver = m_given;
    ASSERT_EQ(event(second, DOCUMENTEVENT_CREATEDCPRE), DOCUMENTEVENT_SUCCESS);
    GNTPrinterInterface* secondDriver = m_given;
    EXPECT_NE(firstDriver, secondDriver);
    EXPECT_EQ(m_table->count(), 2u);

    // Deleting one context must take only its own entry out of the shared bucket; the event on the
    // second handle then has to find the same object as before.
    EXPECT_EQ(event(first, DOCUMENTEVENT_DELETEDC), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(m_table->count(), 1u);
    EXPECT_NE(m_table->selfReference(), nullptr) << "a context is still tracked";
    EXPECT_EQ(event(second, DOCUMENTEVENT_STARTDOC), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(m_given, secondDriver);
    EXPECT_EQ(event(second, DOCUMENTEVENT_DELETEDC), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(m_table->count(), 0u);
}

}  // namespace
