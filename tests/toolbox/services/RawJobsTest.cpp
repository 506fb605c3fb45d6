/*
 * Checks the raw print jobs byte for byte by sending them through a simulated spooler and reading
 * back what reached the queue. The expected bytes are assembled here by hand, so a change to a
 * stored job or to the alignment builder shows up as a difference. The tests start from the
 * fixture's printer "Quill"; loops that need an empty queue reset the spooler and add driver and
 * printer again. Spooler faults are state outside the fixture and are cleared after each test.
 */
#include "toolbox/services/RawJobs.h"

#include "platform/spooler/SpoolerFaults.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using namespace std::string_literals;
using kv::svc::AlignSelection;
using kv::svc::BuildAlignmentJob;
using kv::svc::SendRawBuffer;
using kv::svc::SendRawJob;

// The cleaning job around its PML value (object 1.4.1.5.1.1, an enumeration).
std::string cleaningJob(const std::string& pmlBlock)
{
    // The s suffix keeps the zero bytes: a plain literal would end at the first of them. The
    // escape byte stands apart from the E after it, because E is a hex digit and would be read as
    // part of the number.
    return "\x1b"
           "E\x1b%-12345X@PJL JOB NAME=\"unnamed\"\n@PJL ENTER LANGUAGE=PCL3\n"
           "\x1b*o5W\x0a\x0a\x00\x00\x01"
           "\x1b&l2A\x00\x00"
           "\x1b*o5W\x08\x02\x00\x00\x00"
           "\x1b&l1H\x1b&l0M"
           "\x1b*o5W\x08\x03\x00\x00\x00"s +
        pmlBlock +
        "\x1b*o5W\x07\x06\x00\x00\x01"
        "\x1b*o5W\x08\x03\x00\x00\x01"
        "\x1b"
        "E\x1b%-12345X@PJL EOJ\n"s;
}

const std::string kInkGaugeJob = "\x1b"
                                 "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\n\x1b"
                                 "E"
                                 "\x1b*o5W\x0a\x0a\x00\x00\x01"
                                 "\x1b&l1H\x1b&l0M"
                                 "\x1b*o5W\x07\x06\x00\x00\x09"
                                 "\x1b"
                                 "E\x1b%-12345X@PJL EOJ\n"s;

// A PML block of the alignment job: set request for 1.4.1.5.3.<group>.<detail>.
std::string selectionBlock(char group, char detail, const std::string& value)
{
    // The 07 counts the bytes of the object identifier: 01 04 01 05 03, group and detail. The
    // value's length takes one byte, and an empty value leaves it at 0.
    std::string request = "\x04\x00\x07\x01\x04\x01\x05\x03"s + group + detail + "\x08"s + char(value.size()) + value;
    // The count in front of W includes the four characters "PML ": a one-byte value makes a
    // request of 13 bytes and a count of 17.
    return "\x1b&b" + std::to_string(request.size() + 4) + "WPML " + request;
}

class RawJobsTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        ASSERT_TRUE(addPrinter(u"Quill"));
    }
    // Faults are set through static calls and would outlast the test object. Clearing them here
    // also covers a test that an ASSERT ends early.
    void TearDown() override { SpoolerFaults::clear(); }

    static std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
    static std::vector<SpooledJob> jobs() { return SpoolerControl::jobs(u"Quill"); }
};

TEST_F(RawJobsTest, StoredJobsAreSpooledByteForByteUnderTheServicesDocumentName)
{
    // The cleaning jobs differ in one value: 01 2c is 300 in two bytes (count 17), 64 is 100 and
    // c8 is 200 in one byte (count 16).
    const struct {
        uint32_t id;
        std::string bytes;
    } cases[] = {
        {129, cleaningJob("\x1b&b17WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x02\x01\x2c"s)},
        {130, cleaningJob("\x1b&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x01\x64"s)},
        {131, cleaningJob("\x1b&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x01\xc8"s)}, {133, kInkGaugeJob},
        {0x10000 + 133, kInkGaugeJob},  // the id is taken as 16 bits
    };
    // Guards the expected string itself: without its s suffix it would be cut at the first zero
    // byte.
    ASSERT_EQ(kInkGaugeJob.size(), 91u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The reset drops the previous job together with driver and printer, so both are added
        // again and exactly one job is left to compare.
        SpoolerControl::reset();
        ASSERT_TRUE(installDriver(u"KV Laser 9"));
        ASSERT_TRUE(addPrinter(u"Quill"));
        ASSERT_NE(SendRawJob("Quill", c.id), 0);
        std::vector<SpooledJob> spooled = jobs();
        ASSERT_EQ(spooled.size(), 1u);
        EXPECT_EQ(text(spooled[0].bytes), c.bytes);
        EXPECT_EQ(spooled[0].document, u"Printer Services");
        EXPECT_EQ(spooled[0].dataType, u"RAW");
        EXPECT_EQ(spooled[0].state, SpooledJobState::eQueued);
    }
}

TEST_F(RawJobsTest, OutsideTheNTFamilyNoDataTypeIsGiven)
{
    // The printer's own data type then applies.
    ASSERT_TRUE(addPrinter(u"Text", u"LPT2:", 0, u"", u"KV Laser 9", u"TEXT"));

    ASSERT_NE(SendRawJob("Text", 133), 0);
    // The first job went out on the default platform, the second goes out as 9x, so one queue
    // holds both outcomes.
    setenv("KV_HOST_PLATFORM", "9x", 1);
    ASSERT_NE(SendRawJob("Text", 133), 0);
    unsetenv("KV_HOST_PLATFORM");
    std::vector<SpooledJob> spooled = SpoolerControl::jobs(u"Text");
    ASSERT_EQ(spooled.size(), 2u);
    EXPECT_EQ(spooled[0].dataType, u"RAW");
    EXPECT_EQ(spooled[1].dataType, u"TEXT");
    EXPECT_EQ(text(spooled[1].bytes), kInkGaugeJob);
}

TEST_F(RawJobsTest, AJobWithNoStoredBytesFailsWithoutOpeningThePrinter)
{
    // Opening a printer that does not exist would leave its error behind.
    for (uint32_t id : {132u, 134u, 140u, 141u, 143u, 144u, 0u}) {
        SCOPED_TRACE(id);
        SetLastError(0);
        EXPECT_EQ(SendRawJob("Nowhere", id), 0);
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
        EXPECT_EQ(SendRawJob("Quill", id), 0);
    }
    // Counter-check: job 133 has bytes, so the printer is opened and the error ruled out in the
    // loop does appear.
    EXPECT_EQ(SendRawJob("Nowhere", 133), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_TRUE(jobs().empty());
}

TEST_F(RawJobsTest, ShortWritesContinueFromTheFirstByteNotWritten)
{
    // At 7 bytes a write, the 91 bytes take 13 writes. Starting over or skipping bytes after a
    // short write would change the spooled job.
    SpoolerFaults::set({.writeChunk = 7});
    ASSERT_EQ(SendRawJob("Quill", 133), 1);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(text(jobs()[0].bytes), kInkGaugeJob);
}

TEST_F(RawJobsTest, AJobThatIsNotWhollySpooledIsNotReportedAsSent)
{
    // A job cut short is aborted, never queued: a half-written job used to be
    // ended and queued, so the printer would get half a cleaning job.
    const struct {
        const char* what;
        SpoolerFaults faults;
        size_t abortedJobs;  // the spooler keeps an aborted job's record, out of the queue
    } cases[] = {
        {"document not started", {.startDocFails = true}, 0},
        {"page not started", {.startPageFails = true}, 1},
        {"write failed", {.jobCapacity = 40}, 1},
        {"write failed at once", {.jobCapacity = 0}, 1},
    };
    // A capacity of 40 fails in the middle of job 129, a capacity of 0 at its first byte; both
    // leave one aborted record. A document that did not start leaves no job to abort, hence the
    // count 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerControl::reset();
        ASSERT_TRUE(installDriver(u"KV Laser 9"));
        ASSERT_TRUE(addPrinter(u"Quill"));
        SpoolerFaults::set(c.faults);
        EXPECT_EQ(SendRawJob("Quill", 129), 0);
        SpoolerFaults::clear();
        EXPECT_EQ(jobs().size(), c.abortedJobs);
        for (const SpooledJob& job : jobs())
            EXPECT_EQ(job.state, SpooledJobState::eAborted);
    }
    EXPECT_EQ(SendRawJob("Missing", 129), 0);
    EXPECT_EQ(SendRawBuffer(nullptr, reinterpret_cast<const uint8_t*>("x"), 1), 0);
}

TEST_F(RawJobsTest, TheAlignmentJobCarriesTheChoicesAndTheirMeans)
{
    // The means agree with the choices: (2 + 0) / 2 = 1 and (-4 + 8) / 2 = 2.
    AlignSelection selection {};
    selection.groupA = 2;
    selection.groupB = -4;
    selection.groupC = 0;
    selection.groupD = 8;
    selection.groupE = 0;
    selection.meanAC = 1;
    selection.meanBD = 2;
    selection.reserved1 = selection.reserved2 = 77;  // not sent
    // A and C with their mean come first (detail 05), then B and D with theirs (detail 06), four
    // empty values (detail 07) and a closing block for another object. The eleven blocks add up to
    // 248 bytes.
    const std::string expected = "\x1b&b17WPML \x04\x00\x07\x01\x04\x01\x05\x03\x02\x05\x08\x01\x02"
                                 "\x1b&b16WPML \x04\x00\x07\x01\x04\x01\x05\x03\x03\x05\x08\x00"
                                 "\x1b&b17WPML \x04\x00\x07\x01\x04\x01\x05\x03\x04\x05\x08\x01\x01"
                                 "\x1b&b18WPML \x04\x00\x07\x01\x04\x01\x05\x03\x02\x06\x08\x02\xff\xfc"
                                 "\x1b&b17WPML \x04\x00\x07\x01\x04\x01\x05\x03\x03\x06\x08\x01\x08"
                                 "\x1b&b17WPML \x04\x00\x07\x01\x04\x01\x05\x03\x04\x06\x08\x01\x02"
                                 "\x1b&b16WPML \x04\x00\x07\x01\x04\x01\x05\x03\x01\x07\x08\x00"
                                 "\x1b&b16WPML \x04\x00\x07\x01\x04\x01\x05\x03\x02\x07\x08\x00"
                                 "\x1b&b16WPML \x04\x00\x07\x01\x04\x01\x05\x03\x03\x07\x08\x00"
                                 "\x1b&b16WPML \x04\x00\x07\x01\x04\x01\x05\x03\x04\x07\x08\x00"
                                 "\x1b&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x08\x20\x01\x0f"s;

    // As the alignment procedure sends it: a zeroed 2048-byte buffer, whole.
    std::vector<uint8_t> buffer(2048, 0);
    ASSERT_EQ(BuildAlignmentJob(buffer.data(), buffer.size(), selection), 1);
    EXPECT_EQ(text(buffer).substr(0, expected.size()), expected);
    // The 1800 bytes after the job are still zero, and they are spooled too, since the buffer is
    // sent whole.
    EXPECT_EQ(text(buffer).substr(expected.size()), std::string(2048 - expected.size(), '\0'));
    ASSERT_EQ(SendRawBuffer("Quill", buffer.data(), static_cast<uint32_t>(buffer.size())), 1);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].bytes, buffer);
    EXPECT_EQ(jobs()[0].document, u"Printer Services");

    // The job fits exactly, or not at all with the blocks before the last (22
    // bytes) kept.
    std::vector<uint8_t> exact(expected.size(), 0xAA);
    EXPECT_EQ(BuildAlignmentJob(exact.data(), exact.size(), selection), 1);
    EXPECT_EQ(text(exact), expected);
    // At 247 bytes the closing block no longer fits: the answer is 0, yet the first 226 bytes hold
    // the ten blocks before it.
    std::vector<uint8_t> shortBy1(expected.size() - 1, 0xAA);
    EXPECT_EQ(BuildAlignmentJob(shortBy1.data(), shortBy1.size(), selection), 0);
    EXPECT_EQ(text(shortBy1).substr(0, expected.size() - 22), expected.substr(0, expected.size() - 22));
    EXPECT_EQ(BuildAlignmentJob(shortBy1.data(), 0, selection), 0);
}

TEST_F(RawJobsTest, SelectionsAreWrittenInOneOrTwoBytesOrNone)
{
    // 255 fits one byte, while 256 needs 01 00. Small negative values have bits 8 to 15 set and so
    // take two bytes, -2 as ff fe.
    const struct {
        int32_t value;
        std::string bytes;
    } cases[] = {
        {0, ""}, {2, "\x02"}, {-2, "\xff\xfe"}, {-8, "\xff\xf8"}, {8, "\x08"}, {255, "\xff"}, {256, "\x01\x00"s},
        {0x12345, "\x23\x45"},  // bits 8 to 15 set: the low 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        AlignSelection selection {};
        selection.groupA = c.value;
        std::vector<uint8_t> buffer(2048, 0);
        ASSERT_EQ(BuildAlignmentJob(buffer.data(), buffer.size(), selection), 1);
        std::string first = selectionBlock('\x02', '\x05', c.bytes);
        EXPECT_EQ(text(buffer).substr(0, first.size()), first);
    }
}

}  // namespace
}  // namespace kv::test
