#include "platform/files/ReadScope.h"
#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/SpoolerStore.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FileBytes.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

class PrintJobsTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        ASSERT_TRUE(addPrinter(u"Office"));
    }

    static HANDLE openA(const char* name, PRINTER_DEFAULTSA* defaults = nullptr)
    {
        std::string n = name;
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterA(n.data(), &h, defaults)) << GetLastError();
        return h;
    }

    static DWORD startDoc(HANDLE h, const char* document, const char* dataType)
    {
        std::string doc = document ? document : "", type = dataType ? dataType : "";
        DOC_INFO_1A info {document ? doc.data() : nullptr, nullptr, dataType ? type.data() : nullptr};
        return StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
    }

    static BOOL write(HANDLE h, const std::string& bytes)
    {
        DWORD written = 0;
        BOOL ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
        EXPECT_EQ(written, ok ? bytes.size() : written);
        return ok;
    }

    static std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    static DWORD jobCount(HANDLE h)
    {
        QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterA(h, 2, b, cb, need); });
        return q.as<PRINTER_INFO_2A>()->cJobs;
    }
};

TEST_F(PrintJobsTest, ARawServiceJobEndsAsAFileWithItsRecord)
{
    // As the printer services send their raw jobs.
    HANDLE h = openA("Office");
    DWORD id = startDoc(h, "Printer Services", "RAW");
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "\x1b%-12345X@PJL JOB\n"));
    ASSERT_TRUE(write(h, std::string("\0\x01\x02", 3)));
    ASSERT_TRUE(EndPagePrinter(h));
    ASSERT_TRUE(EndDocPrinter(h));

    std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
    ASSERT_EQ(jobs.size(), 1u);
    const SpooledJob& job = jobs[0];
    EXPECT_EQ(job.id, id);
    EXPECT_EQ(job.printer, u"Office");
    EXPECT_EQ(job.document, u"Printer Services");
    EXPECT_EQ(job.dataType, u"RAW");
    EXPECT_EQ(job.state, SpooledJobState::eQueued);
    EXPECT_EQ(job.pages, 1u);
    EXPECT_EQ(text(job.bytes), std::string("\x1b%-12345X@PJL JOB\n\0\x01\x02", 21));
    EXPECT_EQ(job.size, 21u);
    EXPECT_TRUE(SpoolerControl::jobs(u"Lab").empty());

    // The job's bytes are a private file in the spool directory.
    char name[16];
    std::snprintf(name, sizeof name, "%05u.SPL", id);
    struct stat st { };
    ASSERT_EQ(::stat((HostConfig::spoolDirectory() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Queued until the printer takes it.
    EXPECT_EQ(jobCount(h), 1u);
    QueryBuffer q =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumJobsA(h, 0, 10, 1, b, cb, need, ret); });
    ASSERT_EQ(q.returned, 1u);
    EXPECT_EQ(q.as<JOB_INFO_1A>()->JobId, id);
    EXPECT_STREQ(q.as<JOB_INFO_1A>()->pDocument, "Printer Services");
    EXPECT_STREQ(q.as<JOB_INFO_1A>()->pPrinterName, "Office");
    EXPECT_EQ(q.as<JOB_INFO_1A>()->Position, 1u);
    EXPECT_TRUE(SpoolerControl::markPrinted(id));
    EXPECT_EQ(jobCount(h), 0u);
    EXPECT_EQ(SpoolerControl::jobs(u"Office")[0].state, SpooledJobState::ePrinted);
    EXPECT_FALSE(SpoolerControl::markPrinted(id));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, DataTypeComesFromTheDocumentTheHandleOrThePrinter)
{
    std::string text = "TEXT", jpeg = "JPEG";
    PRINTER_DEFAULTSA textDefaults {text.data(), nullptr, 0};
    const struct {
        const char* what;
        PRINTER_DEFAULTSA* defaults;
        const char* docType;
        const char16_t* expected;  // null: refused
    } cases[] = {
        {"document", nullptr, "NT EMF 1.008", u"NT EMF 1.008"},
        {"printer", nullptr, nullptr, u"RAW"},
        {"handle", &textDefaults, nullptr, u"TEXT"},
        {"document over handle", &textDefaults, "RAW", u"RAW"},
        {"unknown", nullptr, "JPEG", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerControl::reset();
        ASSERT_TRUE(installDriver(u"KV Laser 9"));
        ASSERT_TRUE(addPrinter(u"Office"));
        HANDLE h = openA("Office", c.defaults);
        DWORD id = startDoc(h, "doc", c.docType);
        if (!c.expected) {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
        } else {
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(EndDocPrinter(h));
            EXPECT_EQ(SpoolerControl::jobs()[0].dataType, c.expected);
        }
        EXPECT_TRUE(ClosePrinter(h));
    }
    PRINTER_DEFAULTSA bad {jpeg.data(), nullptr, 0};
    HANDLE h = nullptr;
    std::string office = "Office";
    EXPECT_FALSE(OpenPrinterA(office.data(), &h, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST_F(PrintJobsTest, AnAbortedJobKeepsWhatWasWrittenAndLeavesTheQueue)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "Report", nullptr), 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "page one"));
    ASSERT_TRUE(AbortPrinter(h));

    std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eAborted);
    EXPECT_EQ(text(jobs[0].bytes), "page one");
    EXPECT_EQ(jobs[0].document, u"Report");
    EXPECT_EQ(jobCount(h), 0u);

    EXPECT_FALSE(write(h, "more"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_FALSE(AbortPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, InjectedFaultsFailTheRawJobCallsOfThisProcess)
{
    HANDLE h = openA("Office");
    SpoolerFaults::set({.startDocFails = true});
    EXPECT_EQ(startDoc(h, "Printer Services", "RAW"), 0u);

    SpoolerFaults::set({.startPageFails = true});
    ASSERT_NE(startDoc(h, "Printer Services", "RAW"), 0u);
    EXPECT_FALSE(StartPagePrinter(h));

    // Short writes take the first bytes and succeed; past the job's capacity a
    // write takes what fits and fails.
    SpoolerFaults::set({.writeChunk = 3, .jobCapacity = 5});
    DWORD written = 0;
    std::string bytes = "abcdefgh";
    EXPECT_TRUE(WritePrinter(h, bytes.data(), 8, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_FALSE(WritePrinter(h, bytes.data() + 3, 5, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_FALSE(WritePrinter(h, bytes.data() + 5, 3, &written));
    EXPECT_EQ(written, 0u);
    SpoolerFaults::clear();
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_EQ(text(SpoolerControl::jobs(u"Office").back().bytes), "abcde");
}

TEST_F(PrintJobsTest, ClosingThePrinterEndsAnOpenDocument)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "Left open", "RAW"), 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "x"));
    ASSERT_TRUE(ClosePrinter(h));
    std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eQueued);
    EXPECT_EQ(jobs[0].pages, 1u);
    EXPECT_EQ(text(jobs[0].bytes), "x");
}

TEST_F(PrintJobsTest, CallsOutOfOrderOrOnBadHandlesAreRefused)
{
    HANDLE h = openA("Office");
    DWORD written = 7;
    char byte = 'x';
    EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_EQ(written, 0u);
    for (auto call : {StartPagePrinter, EndPagePrinter, EndDocPrinter, AbortPrinter}) {
        EXPECT_FALSE(call(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    }

    std::string doc = "d";
    DOC_INFO_1A info {doc.data(), nullptr, nullptr};
    EXPECT_EQ(StartDocPrinterA(h, 2, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_EQ(StartDocPrinterA(h, 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_NE(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
    EXPECT_FALSE(WritePrinter(h, &byte, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrinter(h, nullptr, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written));  // an empty write is a write
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));

    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr));
    for (HANDLE bad : {HANDLE(nullptr), h, server, reinterpret_cast<HANDLE>(uintptr_t(0x7777))}) {
        EXPECT_EQ(StartDocPrinterA(bad, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(WritePrinter(bad, &byte, 1, &written));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        DWORD needed = 0, returned = 0;
        EXPECT_FALSE(EnumJobsA(bad, 0, 1, 1, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(PrintJobsTest, EndedJobsOfAPrinterAreRemovedWhileSpoolingOnesStay)
{
    ASSERT_TRUE(addPrinter(u"Lab"));
    HANDLE office = openA("Office");
    HANDLE lab = openA("Lab");
    const DWORD queued = startDoc(office, "queued", nullptr);
    ASSERT_TRUE(EndDocPrinter(office));
    const DWORD printed = startDoc(office, "printed", nullptr);
    ASSERT_TRUE(EndDocPrinter(office));
    ASSERT_TRUE(SpoolerControl::markPrinted(printed));
    ASSERT_NE(startDoc(office, "aborted", nullptr), 0u);
    ASSERT_TRUE(AbortPrinter(office));
    const DWORD elsewhere = startDoc(lab, "another printer's", nullptr);
    ASSERT_TRUE(EndDocPrinter(lab));
    const DWORD spooling = startDoc(office, "spooling", nullptr);
    ASSERT_TRUE(write(office, "still written"));

    EXPECT_EQ(SpoolerControl::removeEndedJobs(u"office"), 3u);
    std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, elsewhere);
    EXPECT_EQ(jobs[1].id, spooling);
    // Their files went with them.
    for (const DWORD id : {queued, printed}) {
        char name[16];
        std::snprintf(name, sizeof name, "%05u.SPL", id);
        EXPECT_FALSE(std::filesystem::exists(HostConfig::spoolDirectory() / name)) << name;
        std::snprintf(name, sizeof name, "%05u.SHD", id);
        EXPECT_FALSE(std::filesystem::exists(HostConfig::spoolDirectory() / name)) << name;
    }
    // The spooling job goes on and ends as usual; then every printer's go.
    ASSERT_TRUE(write(office, " to the end"));
    ASSERT_TRUE(EndDocPrinter(office));
    EXPECT_EQ(text(SpoolerControl::jobs(u"Office")[0].bytes), "still written to the end");
    EXPECT_EQ(SpoolerControl::removeEndedJobs(), 2u);
    EXPECT_TRUE(SpoolerControl::jobs().empty());
    EXPECT_EQ(SpoolerControl::removeEndedJobs(), 0u);
    EXPECT_TRUE(ClosePrinter(office));
    EXPECT_TRUE(ClosePrinter(lab));
}

TEST_F(PrintJobsTest, EnumJobsSlicesTheQueueInOrder)
{
    HANDLE h = openA("Office");
    std::vector<DWORD> ids;
    for (const char* doc : {"one", "two", "three"}) {
        ids.push_back(startDoc(h, doc, nullptr));
        ASSERT_TRUE(EndDocPrinter(h));
    }
    QueryBuffer q =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumJobsW(h, 1, 5, 1, b, cb, need, ret); });
    ASSERT_EQ(q.returned, 2u);
    EXPECT_EQ(q.as<JOB_INFO_1W>()[0].JobId, ids[1]);
    EXPECT_EQ(q.as<JOB_INFO_1W>()[0].Position, 2u);
    EXPECT_EQ(std::u16string(q.as<JOB_INFO_1W>()[1].pDocument), u"three");
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumJobsW(h, 0, 5, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, JobIdsAreUniqueAcrossProcesses)
{
    constexpr int kJobs = 15;
    auto spool = [](const char* who) {
        bool ok = true;
        for (int i = 0; i < kJobs && ok; ++i) {
            std::string office = "Office", marker = std::string(who) + std::to_string(i);
            HANDLE h = nullptr;
            ok = OpenPrinterA(office.data(), &h, nullptr) && startDoc(h, who, nullptr) != 0 && write(h, marker) &&
                EndDocPrinter(h) && ClosePrinter(h);
        }
        return ok;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(spool("child") ? 0 : 1);
    bool parentOk = spool("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(parentOk);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
    ASSERT_EQ(jobs.size(), 2u * kJobs);
    std::set<DWORD> ids;
    for (const auto& job : jobs) {
        ids.insert(job.id);
        // Each job holds its own bytes, whoever spooled it.
        EXPECT_EQ(text(job.bytes).rfind(job.document == u"child" ? "child" : "parent", 0), 0u);
    }
    EXPECT_EQ(ids.size(), 2u * kJobs);
}

// The count of job IDs is shared by every process and outlives the jobs:
// a job spooled after the queue was emptied, in another process, goes on
// from it rather than from the printers' stored set-up.
TEST_F(PrintJobsTest, JobIdsGoOnAcrossProcessesAfterTheQueueWasEmptied)
{
    auto spoolOne = [] {
        std::string office = "Office";
        HANDLE h = nullptr;
        const DWORD id = OpenPrinterA(office.data(), &h, nullptr) ? startDoc(h, "one", nullptr) : 0;
        return EndDocPrinter(h) && ClosePrinter(h) ? id : 0;
    };
    ASSERT_EQ(spoolOne(), 1u);
    ASSERT_EQ(spoolOne(), 2u);
    EXPECT_EQ(SpoolerControl::removeEndedJobs(), 2u);
    ASSERT_TRUE(runInChild([&] { return spoolOne() == 3; }));
    EXPECT_EQ(SpoolerControl::removeEndedJobs(), 1u);
    EXPECT_EQ(spoolOne(), 4u);
    EXPECT_EQ(fileBytes(kv::platform::statePath("spooler/lock")), "00005\n");
}

// The count of job IDs as the lock file holds it, and what a start does when
// the lock file holds none: it goes on from the count an earlier build kept
// in the file "nextjob" beside the state, else (that file missing or
// damaged) from the state's own count, past the jobs still spooled. The count
// is written whole into the lock file again, and the earlier file goes.
TEST_F(PrintJobsTest, AMissingOrDamagedJobCountGoesOnFromTheEarlierFileTheStateOrPastTheSpooledJobs)
{
    struct Case {
        const char* name;
        std::string lock;                    // the lock file's bytes
        std::optional<std::string> earlier;  // the earlier file's bytes; none: no file
        bool spooledJob;                     // a job 00050 ended in the queue
        DWORD id;                            // the ID the next job gets
    };
    const Case cases[] = {
        {"the state's count", "", std::nullopt, false, 40},
        {"the lock file's count", "00123\n", std::nullopt, false, 123},
        {"the lock file's over the earlier file's", "00123\n", "00077\n", false, 123},
        {"the last ID, then round", "99999\n", std::nullopt, false, 99999},
        {"words", "next job twelve\n", std::nullopt, false, 40},
        {"no ID 0", "00000\n", std::nullopt, false, 40},
        {"cut", "0012", std::nullopt, false, 40},
        {"a count with more after it", "00007\n00008\n", std::nullopt, false, 40},
        {"missing, past a spooled job", "", std::nullopt, true, 51},
        {"damaged, past a spooled job", "x", std::nullopt, true, 51},
        {"the lock file's count, even below a spooled job", "00009\n", std::nullopt, true, 9},
        {"the earlier file's count", "", "00077\n", false, 77},
        {"the earlier file's count, even below a spooled job", "", "00009\n", true, 9},
        {"the earlier file damaged", "", "77\n", false, 40},
        {"the earlier file with more after it", "x", "00077\n00078\n", true, 51},
    };
    const std::filesystem::path lock = kv::platform::statePath("spooler/lock");
    const std::filesystem::path earlier = kv::platform::statePath("spooler/nextjob");
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolerControl::reset();
        ASSERT_TRUE(installDriver(u"KV Laser 9") && addPrinter(u"Office"));
        ASSERT_TRUE(spooler::updateState([](spooler::SpoolerState& s) {
            s.nextJobId = 40;
            return true;
        }));
        writeFileBytes(lock, c.lock);
        std::filesystem::remove(earlier);
        if (c.earlier) writeFileBytes(earlier, *c.earlier);
        if (c.spooledJob) {
            writeFileBytes(spool / "00050.SPL", "left");
            SpooledJob left;
            left.id = 50;
            left.printer = u"Office";
            left.state = SpooledJobState::eQueued;
            ASSERT_TRUE(spooler::writeJobRecord(left));
        }
        HANDLE h = openA("Office");
        EXPECT_EQ(startDoc(h, "counted", nullptr), c.id);
        ASSERT_TRUE(EndDocPrinter(h));
        const DWORD next = c.id == 99999 ? 1 : c.id + 1;
        char whole[8];
        std::snprintf(whole, sizeof whole, "%05u\n", static_cast<unsigned>(next));
        EXPECT_EQ(fileBytes(lock), whole);
        // Looked at (and removed) only when the lock file holds no count.
        EXPECT_EQ(std::filesystem::exists(earlier), c.earlier && c.id == 123);
        EXPECT_EQ(startDoc(h, "next", nullptr), next);
        ASSERT_TRUE(EndDocPrinter(h));
        EXPECT_TRUE(ClosePrinter(h));
    }
}

// The job count is written into the lock file: a symbolic link planted in its
// place is refused, and the file it names keeps its bytes.
TEST_F(PrintJobsTest, ALinkInPlaceOfTheLockFileIsRefusedAndItsTargetLeftAlone)
{
    const std::filesystem::path lock = kv::platform::statePath("spooler/lock");
    const std::filesystem::path target = lock.parent_path().parent_path() / "elsewhere";
    writeFileBytes(target, "someone else's bytes\n");
    std::filesystem::remove(lock);
    std::filesystem::create_symlink(target, lock);
    HANDLE h = openA("Office");
    SetLastError(0);
    EXPECT_EQ(startDoc(h, "refused", nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(fileBytes(target), "someone else's bytes\n");
    EXPECT_TRUE(ClosePrinter(h));
    // With the link gone, jobs start again.
    std::filesystem::remove(lock);
    h = openA("Office");
    EXPECT_NE(startDoc(h, "started", nullptr), 0u);
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
}

// Records cut short by their writer's death. One cut before its job's start
// was whole counts as damaged, and goes with its data file when no live
// writer holds that.
TEST_F(PrintJobsTest, ARecordCutShortIsDamagedOrEndsAbortedWithItsBytes)
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    SpooledJob job;
    job.id = 9;
    job.printer = u"Office";
    job.document = u"cut";
    const std::string whole = spooler::jobRecordText(job);
    // The fields as every build wrote them, "submitted" last.
    EXPECT_EQ(whole,
        "id 9\nprinter Office\ndocument cut\ndatatype \noutput \nuser \nmachine \nstate spooling\npages 0\nsize "
        "0\nsubmitted 0\n");
    ASSERT_TRUE(spooler::parseJobRecord(whole));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_FALSE(spooler::parseJobRecord(whole.substr(0, cut))) << cut;
        if (cut % 7 != 0) continue;
        writeFileBytes(spool / "00009.SHD", whole.substr(0, cut));
        writeFileBytes(spool / "00009.SPL", "");
        EXPECT_TRUE(SpoolerControl::jobs().empty()) << cut;
        EXPECT_FALSE(std::filesystem::exists(spool / "00009.SHD")) << cut;
        EXPECT_FALSE(std::filesystem::exists(spool / "00009.SPL")) << cut;
    }
    // The end of a job is one line after its start's record: cut short (or
    // lacking a field) it is left out, and the job, its writer gone, ends
    // aborted with every byte it spooled.
    job.id = 11;
    const std::string started = spooler::jobRecordText(job);
    const struct {
        const char* end;
        SpooledJobState state;
        DWORD pages;
    } ends[] = {
        {"ended queued 3 5\n", SpooledJobState::eQueued, 3},
        {"ended queued 3 5", SpooledJobState::eAborted, 0},
        {"ended queued 3\n", SpooledJobState::eAborted, 0},
        {"ended", SpooledJobState::eAborted, 0},
    };
    for (const auto& end : ends) {
        writeFileBytes(spool / "00011.SHD", started + end.end);
        writeFileBytes(spool / "00011.SPL", "bytes");
        const std::vector<SpooledJob> jobs = SpoolerControl::jobs();
        ASSERT_EQ(jobs.size(), 1u) << end.end;
        EXPECT_EQ(jobs[0].state, end.state) << end.end;
        EXPECT_EQ(jobs[0].pages, end.pages) << end.end;
        EXPECT_EQ(text(jobs[0].bytes), "bytes") << end.end;
        EXPECT_EQ(jobs[0].size, 5u) << end.end;
    }
    EXPECT_EQ(SpoolerControl::removeEndedJobs(), 1u);

    // A live job's record is whole from its start on.
    HANDLE h = openA("Office");
    const DWORD id = startDoc(h, "live", nullptr);
    ASSERT_NE(id, 0u);
    const std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eSpooling);
    EXPECT_EQ(jobs[0].document, u"live");
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
}

// The spool directory is looked for once a process; one removed since is
// made again, private, by the next job's start.
TEST_F(PrintJobsTest, ASpoolDirectoryRemovedBetweenJobsIsMadeAgain)
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    HANDLE h = openA("Office");
    for (const char* document : {"first", "second", "third"}) {
        SCOPED_TRACE(document);
        const DWORD id = startDoc(h, document, nullptr);
        ASSERT_NE(id, 0u) << GetLastError();
        ASSERT_TRUE(write(h, document));
        ASSERT_TRUE(EndDocPrinter(h));
        const std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(text(jobs[0].bytes), document);
        EXPECT_EQ(fileMode(spool), 0700u);
        std::filesystem::remove_all(spool);
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, ResetForgetsPrintersAndJobs)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "doc", nullptr), 0u);
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(ClosePrinter(h));
    SpoolerControl::reset();
    EXPECT_TRUE(SpoolerControl::jobs().empty());
    EXPECT_TRUE(SpoolerControl::state().printers.empty());
    EXPECT_FALSE(SpoolerControl::state().ports.empty());  // the machine's own ports come back
}

// The bytes spooled as job `id` by the tests below.
std::string jobBytes(DWORD id) { return "job " + std::to_string(id) + " " + std::string(3000, char('a' + id % 26)); }

// Spools one whole job on printer "Office"; its ID, or 0.
DWORD spoolJob(bool end = true)
{
    std::string office = "Office", doc = "killed", type = "RAW";
    HANDLE h = nullptr;
    if (!OpenPrinterA(office.data(), &h, nullptr)) return 0;
    DOC_INFO_1A info {doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
    const std::string bytes = jobBytes(id);
    bool ok = id != 0;
    for (size_t at = 0; ok && at < bytes.size(); at += 1000) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(1000, bytes.size() - at));
        ok = WritePrinter(h, const_cast<char*>(bytes.data() + at), chunk, &written) && written == chunk;
    }
    if (!end) return ok ? id : 0;
    ok = ok && EndDocPrinter(h);
    return ClosePrinter(h) && ok ? id : 0;
}

// Job files used to be written through whatever a planted link named, and
// job records could be read by other users.
TEST_F(PrintJobsTest, PlantedLinksAreNeverWrittenThroughAndJobsArePrivate)
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    const std::filesystem::path victim = m_root.path() / "victim";
    writeFileBytes(victim, "kept");
    for (const char* name : {"00001.SPL", "00002.SHD", "00002.SHD.tmp"})
        ASSERT_EQ(::symlink(victim.c_str(), (spool / name).c_str()), 0) << name;
    const std::filesystem::path state = kv::platform::statePath("spooler/state");
    ASSERT_EQ(::symlink(victim.c_str(), (state.string() + ".tmp").c_str()), 0);

    const DWORD id = spoolJob();
    EXPECT_EQ(id, 2u);  // the taken data file only cost an ID
    EXPECT_EQ(fileBytes(victim), "kept");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(spool / "00002.SHD")));
    EXPECT_EQ(fileMode(spool), 0700u);
    EXPECT_EQ(fileMode(spool / "00002.SHD"), 0600u);
    EXPECT_EQ(fileMode(spool / "00002.SPL"), 0600u);
    EXPECT_EQ(fileMode(state), 0600u);
    ASSERT_EQ(SpoolerControl::jobs(u"Office").size(), 1u);
    EXPECT_EQ(text(SpoolerControl::jobs(u"Office")[0].bytes), jobBytes(2));
}

// A writer that died left its job spooling for ever (counted in the
// printer's jobs), its data without a record and its temporary records.
TEST_F(PrintJobsTest, WhatADeadWriterLeftEndsOrGoesWhileLiveJobsStay)
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    DWORD dead = 0;
    ASSERT_TRUE(runInChild([&] { return (dead = spoolJob(false)) != 0; }));  // exits inside its job
    const std::string stale = "00077.SHD.tmp." + std::to_string(endedProcessId()) + ".00c0ffee";
    writeFileBytes(spool / stale, "id 77\n");
    writeFileBytes(spool / "00078.SPL", "data without a record");
    HANDLE live = openA("Office");
    const DWORD liveId = startDoc(live, "live", "RAW");
    ASSERT_NE(liveId, 0u);

    EXPECT_EQ(jobCount(live), 1u);  // only the live job is in the queue
    const std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eAborted);  // the dead writer's, with what it wrote
    EXPECT_EQ(text(jobs[0].bytes), jobBytes(jobs[0].id));
    EXPECT_EQ(jobs[0].size, jobBytes(jobs[0].id).size());
    EXPECT_EQ(jobs[1].id, liveId);
    EXPECT_EQ(jobs[1].state, SpooledJobState::eSpooling);
    EXPECT_FALSE(std::filesystem::exists(spool / stale));
    EXPECT_FALSE(std::filesystem::exists(spool / "00078.SPL"));
    ASSERT_TRUE(EndDocPrinter(live));
    EXPECT_EQ(SpoolerControl::jobs(u"Office")[1].state, SpooledJobState::eQueued);
    EXPECT_TRUE(ClosePrinter(live));
}

// Writers killed at random points: every job a writer saw ended stays whole
// and queued; nothing the killed writer left stays in the queue or the
// spool directory.
TEST_F(PrintJobsTest, WritersKilledAtRandomLoseNoEndedJob)
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    const std::vector<uint32_t> ended = killAtRandom(
        12,
        [](uint32_t, const Reporter& report) {
            if (const DWORD id = spoolJob()) report(id);
        },
        [&](const std::vector<uint32_t>& stored) {
            const std::set<DWORD> endedIds(stored.begin(), stored.end());
            HANDLE h = openA("Office");
            DWORD queued = 0;
            std::set<std::string> records;
            for (const SpooledJob& job : SpoolerControl::jobs(u"Office")) {
                EXPECT_NE(job.state, SpooledJobState::eSpooling) << job.id;
                queued += job.state == SpooledJobState::eQueued;
                if (endedIds.count(job.id)) {
                    EXPECT_EQ(job.state, SpooledJobState::eQueued) << job.id;
                    EXPECT_EQ(text(job.bytes), jobBytes(job.id)) << job.id;
                }
                records.insert(spooler::jobPaths(job.id).data);
            }
            EXPECT_EQ(jobCount(h), queued);
            EXPECT_TRUE(ClosePrinter(h));
            EXPECT_EQ(filesNamed(spool.string(), ".tmp."), std::vector<std::string>());
            for (const std::string& data : filesNamed(spool.string(), ".SPL"))
                EXPECT_TRUE(records.count((spool / data).string())) << data;
            for (DWORD id : endedIds)
                EXPECT_TRUE(records.count(spooler::jobPaths(id).data)) << id;
        });
    EXPECT_FALSE(ended.empty());
}

// The job count of the printer's record, as one operation (an engine call's
// scope) asks for it many times: the queue its first look found, or the one
// its own job or its taking of the ended jobs left; a job another process
// spools meanwhile is counted by the next operation.
TEST_F(PrintJobsTest, AnOperationCountsTheQueueItFoundOrLeftAndTheNextCountsAnotherProcesssJob)
{
    HANDLE h = openA("Office");
    {
        ReadScope operation;
        EXPECT_EQ(jobCount(h), 0u);
        ASSERT_TRUE(runInChild([] { return spoolJob() != 0; }));
        EXPECT_EQ(jobCount(h), 0u);
        ASSERT_NE(startDoc(h, "own", "RAW"), 0u);
        EXPECT_EQ(jobCount(h), 2u);  // its own and, read again, the other process's
        ASSERT_TRUE(EndDocPrinter(h));
        EXPECT_EQ(jobCount(h), 2u);
        ASSERT_TRUE(runInChild([] { return spoolJob() != 0; }));
        EXPECT_EQ(jobCount(h), 2u);
    }
    EXPECT_EQ(jobCount(h), 3u);
    {
        ReadScope operation;
        EXPECT_EQ(jobCount(h), 3u);
        EXPECT_EQ(SpoolerControl::removeEndedJobs(u"Office"), 3u);
        EXPECT_EQ(jobCount(h), 0u);
        ASSERT_TRUE(runInChild([] { return spoolJob() != 0; }));
    }
    {
        ReadScope operation;
        EXPECT_EQ(jobCount(h), 1u);
    }
    EXPECT_TRUE(ClosePrinter(h));
}

}  // namespace
}  // namespace kv::test
