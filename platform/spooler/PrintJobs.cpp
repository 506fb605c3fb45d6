// Raw jobs: a started document becomes a data file in the spool directory
// with a record beside it (SpoolerControl reads both back).
#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/ReadScope.h"
#include "platform/files/WriteAll.h"
#include "platform/host/HostConfig.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace kv::platform::spooler {

namespace {

constexpr int kCreateAttempts = 16;
constexpr LONG kWriteFault = 29;  // ERROR_WRITE_FAULT

const char* stateName(SpooledJobState state)
{
    switch (state) {
    case SpooledJobState::eSpooling:
        return "spooling";
    case SpooledJobState::eQueued:
        return "queued";
    case SpooledJobState::ePrinted:
        return "printed";
    case SpooledJobState::eAborted:
        return "aborted";
    }
    return "spooling";
}

bool inQueue(const SpooledJob& job)
{
    return job.state == SpooledJobState::eSpooling || job.state == SpooledJobState::eQueued;
}

}  // namespace

// Job records are text, one "key value" line per field, the "submitted"
// line last. The record of a job that its writer ended may go on with one
// line "ended <state> <pages> <size>", appended to the record made at the
// job's start; its fields stand over those before it.
std::string jobRecordText(const SpooledJob& job)
{
    // Made by appending, as each job's start makes one.
    std::string out;
    out.reserve(256);
    RecordLines lines {out};
    auto text = [&](const char* key, const std::u16string& v) { lines.line(key, escapeValue(utf16ToUtf8(v))); };
    lines.number("id", job.id);
    text("printer", job.printer);
    text("document", job.document);
    text("datatype", job.dataType);
    text("output", job.outputFile);
    text("user", job.userName);
    text("machine", job.machineName);
    lines.line("state", stateName(job.state));
    lines.number("pages", job.pages);
    lines.number("size", job.size);
    lines.number("submitted", job.submitted);
    return out;
}

namespace {

std::optional<SpooledJobState> stateNamed(std::string_view name)
{
    for (auto s :
        {SpooledJobState::eSpooling, SpooledJobState::eQueued, SpooledJobState::ePrinted, SpooledJobState::eAborted})
        if (name == stateName(s)) return s;
    return std::nullopt;
}

constexpr std::string_view kEndKey = "ended";

}  // namespace

std::optional<SpooledJob> parseJobRecord(std::string_view record)
{
    // Only whole lines count: a line cut short is what a writer left that
    // died while it wrote, and a record is whole up to its "submitted" line.
    record = record.substr(0, record.rfind('\n') + 1);
    std::istringstream in {std::string(record)};
    SpooledJob job;
    std::string line;
    bool haveId = false, whole = false;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string_view key = std::string_view(line).substr(0, space);
        std::string_view value = std::string_view(line).substr(space + 1);
        auto number = [&](auto& field) {
            return std::from_chars(value.data(), value.data() + value.size(), field).ec == std::errc();
        };
        auto text = [&] { return utf8ToUtf16(unescapeValue(value)); };
        if (key == "id")
            haveId = number(job.id);
        else if (key == "printer")
            job.printer = text();
        else if (key == "document")
            job.document = text();
        else if (key == "datatype")
            job.dataType = text();
        else if (key == "output")
            job.outputFile = text();
        else if (key == "user")
            job.userName = text();
        else if (key == "machine")
            job.machineName = text();
        else if (key == "pages")
            number(job.pages);
        else if (key == "size")
            number(job.size);
        else if (key == "submitted")
            whole = number(job.submitted);
        else if (key == "state") {
            if (auto state = stateNamed(value)) job.state = *state;
        } else if (key == kEndKey) {
            // "<state> <pages> <size>", taken only whole.
            std::istringstream fields {std::string(value)};
            std::string state;
            DWORD pages = 0;
            uint64_t size = 0;
            if (!(fields >> state >> pages >> size) || !stateNamed(state)) continue;
            job.state = *stateNamed(state);
            job.pages = pages;
            job.size = size;
        }
    }
    if (!whole || !haveId || job.id == 0) return std::nullopt;
    return job;
}

// Written atomically: a reader sees the old record or the new one.
bool writeJobRecord(const SpooledJob& job, bool durable)
{
    return writeJobRecord(job, jobPaths(job.id).record, durable);
}

bool writeJobRecord(const SpooledJob& job, const std::string& record, bool durable)
{
    return replaceFile(record, jobRecordText(job), durable);
}

int createJobRecord(const SpooledJob& job, const std::string& record)
{
    // The operation sees its own job from here on.
    ReadScope::forget();
    const std::string text = jobRecordText(job);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A record of an earlier job of the same ID, or whatever was
            // put in its place, goes; nothing is written through it.
            if (errno == EEXIST && attempt == 0 && ::unlink(record.c_str()) == 0) continue;
            return -1;
        }
        if (writeAll(fd, text.data(), text.size()) == 0) return fd;
        ::close(fd);
        ::unlink(record.c_str());
        return -1;
    }
    return -1;
}

bool appendJobEnd(int recordFd, const SpooledJob& job)
{
    // One write of one line: a reader (or a crash) sees it whole or not at
    // all, and a job without it is still spooling.
    ReadScope::forget();
    std::string fields = stateName(job.state);
    fields.append(1, ' ');
    RecordLines::appendNumber(fields, job.pages);
    fields.append(1, ' ');
    RecordLines::appendNumber(fields, job.size);
    std::string text;
    RecordLines {text}.line(kEndKey, fields);
    return writeAll(recordFd, text.data(), text.size()) == 0 && ::fsync(recordFd) == 0;
}

std::optional<SpooledJob> readJobRecord(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseJobRecord(text.str());
}

namespace {

// Whether a live process still spools into a job's data file: the process
// that spools a job holds its data file locked from its creation (under the
// state's exclusive lock) until the job's record says it ended.
bool dataFileHeld(const std::string& data)
{
    const int fd = ::open(data.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

std::vector<SpooledJob> readJobRecords()
{
    const std::filesystem::path spool = HostConfig::spoolDirectory();
    sweepStaleTemporaries(spool);
    // Shared, so that no data file is seen between its creation and its lock.
    StateLock lock(false);
    std::vector<SpooledJob> jobs;
    std::set<std::string> recorded, data;  // file names without their extension
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(spool, ec)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".SPL") data.insert(entry.path().stem().string());
        if (extension != ".SHD") continue;
        if (auto job = readJobRecord(entry.path())) {
            jobs.push_back(std::move(*job));
            recorded.insert(entry.path().stem().string());
        } else if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) {
            recorded.insert(entry.path().stem().string());
        }
    }
    // What a killed writer left: a job still spooling ends as aborted,
    // keeping what was written; data without a record goes.
    for (SpooledJob& job : jobs) {
        const JobPaths paths = jobPaths(job.id);
        if (job.state != SpooledJobState::eSpooling || dataFileHeld(paths.data)) continue;
        job.state = SpooledJobState::eAborted;
        job.size = std::filesystem::file_size(paths.data, ec);
        if (ec) job.size = 0;
        if (!writeJobRecord(job)) job.state = SpooledJobState::eSpooling;
    }
    // A damaged record counts as none: its writer died starting the job, before
    // a byte of it was written.
    for (const std::string& name : data) {
        const std::filesystem::path file = spool / (name + ".SPL");
        if (recorded.count(name) || dataFileHeld(file.string())) continue;
        std::filesystem::remove(file, ec);
        const std::filesystem::path record = spool / (name + ".SHD");
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(record, ec)))
            std::filesystem::remove(record, ec);
    }
    std::sort(jobs.begin(), jobs.end(), [](const SpooledJob& a, const SpooledJob& b) { return a.id < b.id; });
    return jobs;
}

DWORD queuedJobCount(std::u16string_view printer)
{
    // Every printer record of level 2 counts its jobs, and one engine call
    // asks for the record several times: within an operation the queue is
    // the one its first look found (as its state is), until it writes.
    struct Queue {
        uint64_t generation = 0;
        std::vector<std::u16string> printers;  // of the queued jobs
    };
    thread_local Queue kept;
    if (ReadScope::generation() == 0 || kept.generation != ReadScope::generation()) {
        std::vector<std::u16string> printers;
        for (auto& job : readJobRecords())
            if (inQueue(job)) printers.push_back(std::move(job.printer));
        kept.printers = std::move(printers);
        // Taken after the read, which may have written a dead writer's job.
        kept.generation = ReadScope::generation();
    }
    DWORD count = 0;
    for (const std::u16string& name : kept.printers)
        if (equalsIgnoreCase(name, printer)) ++count;
    return count;
}

namespace {

// Ends the handle's job in `state`; the caller holds the handle's mutex. The
// record is written before the data file (and its lock) is let go, so a job
// whose file is not held has ended or lost its writer.
BOOL finishJob(PrinterHandle& handle, SpooledJobState state)
{
    if (handle.inPage) ++handle.pages;
    // The record as the handle wrote it at the start: while the data file is
    // locked no one else rewrites it.
    SpooledJob job = std::move(handle.job);
    handle.job = {};
    job.id = handle.jobId;
    job.state = state;
    job.pages = handle.pages;
    job.size = handle.bytes;
    // The job's end is appended to the record made at its start, and waited
    // for, before the data file is let go.
    const bool written = appendJobEnd(handle.recordFd, job);
    ::close(handle.recordFd);
    ::close(handle.fd);
    handle.jobId = 0;
    handle.paths = {};
    handle.fd = -1;
    handle.recordFd = -1;
    handle.inPage = false;
    handle.pages = 0;
    handle.bytes = 0;
    return written ? TRUE : fail(kWriteFault);
}

// The handle of an open printer with a started document, or null with the error set.
std::shared_ptr<PrinterHandle> jobHandle(HANDLE hPrinter)
{
    auto handle = findHandle(hPrinter);
    if (!handle || handle->isServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return handle;
}

// Runs `action` on the handle's started document under the handle's lock;
// FALSE with the error set for a bad handle or when no document was started.
template <class Action>
BOOL withDocument(HANDLE hPrinter, Action action)
{
    return guarded([&]() -> BOOL {
        auto handle = jobHandle(hPrinter);
        if (!handle) return FALSE;
        std::lock_guard<std::mutex> guard(handle->mutex);
        if (handle->jobId == 0) return fail(ERROR_SPL_NO_STARTDOC);
        return action(*handle);
    });
}

template <class DocInfo>
DWORD startDoc(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    auto handle = jobHandle(hPrinter);
    if (!handle) return 0;
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!pDocInfo) return fail(ERROR_INVALID_PARAMETER);
    const DocInfo& info = *reinterpret_cast<const DocInfo*>(pDocInfo);
    std::lock_guard<std::mutex> guard(handle->mutex);
    if (handle->jobId != 0) return fail(ERROR_INVALID_PRINTER_STATE);
    SpooledJob job;
    job.document = in(info.pDocName);
    job.outputFile = in(info.pOutputFile);
    job.userName = utf8ToUtf16(HostConfig::userName());
    job.machineName = u"\\\\" + utf8ToUtf16(HostConfig::computerName());
    job.submitted = static_cast<int64_t>(std::time(nullptr));

    // The printer is looked up in the state, read once under its exclusive
    // lock, and the job's ID comes from the counter kept in the lock file
    // under the same lock, so IDs are unique across processes; a data file
    // left by an earlier job only costs another ID. The data file is made
    // and locked, and the job's record written, under that lock too, so that
    // no reader of the jobs (who takes it shared) sees the data file unlocked
    // and takes it for a dead writer's, nor the record half-written. A
    // refused document changes nothing.
    DWORD refusal = 0;
    bool recorded = false;
    int recordFd = -1;
    std::optional<ExclusiveFile> data;
    // The spool directory is looked up (and made when missing) once for the
    // job: the handle keeps its files' names until the job ends. One this
    // process made or found before is taken as there, and made again when
    // the data file cannot be made for want of it.
    std::filesystem::path spool = HostConfig::rememberedSpoolDirectory();
    JobPaths paths;
    const bool stateRead = withStateLocked([&](SpoolerState& s, const StateLock& lock) {
        const PrinterRecord* printer = s.findPrinter(handle->printer);
        if (!printer) {
            refusal = ERROR_PRINTER_DELETED;
            return false;
        }
        job.printer = printer->name;
        job.dataType = info.pDatatype && *info.pDatatype ? in(info.pDatatype)
            : !handle->dataType.empty()                  ? handle->dataType
                                                         : printer->dataType;
        for (const auto* text : {&job.document, &job.outputFile, &job.dataType})
            if (text->size() > 1024) refusal = ERROR_INVALID_PARAMETER;
        if (refusal == 0 && !isKnownDataType(job.dataType)) refusal = ERROR_INVALID_DATATYPE;
        if (refusal == 0 && SpoolerFaults::current().startDocFails) refusal = ERROR_ACCESS_DENIED;
        if (refusal != 0) return false;
        JobCounter counter(lock, s);
        auto createData = [&] {
            return createExclusiveFile(
                [&](int) -> std::optional<std::filesystem::path> {
                    job.id = counter.take();
                    paths = jobPaths(spool, job.id);
                    return paths.data;
                },
                kCreateAttempts);
        };
        auto created = createData();
        if (!created && errno == ENOENT) {
            HostConfig::forgetDirectory(spool);
            spool = HostConfig::rememberedSpoolDirectory();
            if (auto again = createData()) created.emplace(std::move(*again));
        }
        // Not stored, the count only costs the next start a look for a free ID.
        (void)counter.store();
        if (created && ::flock(created->fd(), LOCK_EX | LOCK_NB) == 0)
            data.emplace(std::move(*created));
        else if (created)
            ::unlink(created->path().c_str());
        recordFd = data ? createJobRecord(job, paths.record) : -1;
        recorded = recordFd >= 0;
        if (data && !recorded) ::unlink(paths.data.c_str());
        return true;
    });
    if (refusal != 0) return fail(refusal);
    if (!stateRead) return 0;
    if (!data) return fail(ERROR_ACCESS_DENIED);
    if (!recorded) return fail(kWriteFault);
    const int fd = data->release();
    handle->jobId = job.id;
    handle->paths = std::move(paths);
    handle->fd = fd;
    handle->recordFd = recordFd;
    handle->job = std::move(job);
    return handle->jobId;
}

template <class C>
BOOL enumJobs(
    HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    auto handle = jobHandle(hPrinter);
    if (!handle) return FALSE;
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    std::vector<SpooledJob> queue;
    for (auto& job : readJobRecords())
        if (inQueue(job) && equalsIgnoreCase(job.printer, handle->printer)) queue.push_back(std::move(job));
    std::vector<std::pair<DWORD, SpooledJob>> slice;  // position, job
    for (size_t i = FirstJob; i < queue.size() && i - FirstJob < NoJobs; ++i)
        slice.emplace_back(static_cast<DWORD>(i + 1), queue[i]);
    using J1 = std::conditional_t<std::is_same_v<C, char>, JOB_INFO_1A, JOB_INFO_1W>;
    return packRecords<J1, C>(
        slice,
        [](J1& o, Packer<C>& p, const std::pair<DWORD, SpooledJob>& entry) {
            const SpooledJob& job = entry.second;
            o.JobId = job.id;
            o.pPrinterName = p.text(job.printer);
            o.pMachineName = p.text(job.machineName);
            o.pUserName = p.text(job.userName);
            o.pDocument = p.text(job.document);
            o.pDatatype = p.text(job.dataType);
            o.pStatus = p.text(u"");
            o.Status = job.state == SpooledJobState::eSpooling ? JOB_STATUS_SPOOLING : 0;
            o.Priority = 1;
            o.Position = entry.first;
            o.TotalPages = job.pages;
            o.PagesPrinted = 0;
            std::time_t when = static_cast<std::time_t>(job.submitted);
            std::tm utc {};
            gmtime_r(&when, &utc);
            o.Submitted = {static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                static_cast<WORD>(utc.tm_wday), static_cast<WORD>(utc.tm_mday), static_cast<WORD>(utc.tm_hour),
                static_cast<WORD>(utc.tm_min), static_cast<WORD>(utc.tm_sec), 0};
        },
        buf, cb, needed, returned);
}

}  // namespace

}  // namespace kv::platform::spooler

using namespace kv::platform;
using namespace kv::platform::spooler;

BOOL ClosePrinter(HANDLE hPrinter)
{
    return guarded([&]() -> BOOL {
        auto handle = releaseHandle(hPrinter);
        if (!handle) return fail(ERROR_INVALID_HANDLE);
        std::lock_guard<std::mutex> guard(handle->mutex);
        if (handle->jobId != 0) return finishJob(*handle, SpooledJobState::eQueued);
        return TRUE;
    });
}

DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    return guarded([&] { return startDoc<DOC_INFO_1A>(hPrinter, Level, pDocInfo); });
}

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    return guarded([&] { return startDoc<DOC_INFO_1W>(hPrinter, Level, pDocInfo); });
}

BOOL StartPagePrinter(HANDLE hPrinter)
{
    return withDocument(hPrinter, [](PrinterHandle& handle) -> BOOL {
        if (SpoolerFaults::current().startPageFails) return fail(ERROR_ACCESS_DENIED);
        if (handle.inPage) ++handle.pages;
        handle.inPage = true;
        return TRUE;
    });
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
    if (pcWritten) *pcWritten = 0;
    if (!pcWritten || (!pBuf && cbBuf > 0)) {
        // A bad handle is reported before bad arguments.
        return guarded([&]() -> BOOL { return jobHandle(hPrinter) ? fail(ERROR_INVALID_PARAMETER) : FALSE; });
    }
    return withDocument(hPrinter, [&](PrinterHandle& handle) -> BOOL {
        const auto* bytes = static_cast<const uint8_t*>(pBuf);
        SpoolerFaults faults = SpoolerFaults::current();
        DWORD wanted = faults.writeChunk ? std::min(cbBuf, faults.writeChunk) : cbBuf;
        uint64_t room = faults.jobCapacity > handle.bytes ? faults.jobCapacity - handle.bytes : 0;
        DWORD allowed = static_cast<DWORD>(std::min<uint64_t>(wanted, room));
        DWORD written = 0;
        while (written < allowed) {
            ssize_t n = ::write(handle.fd, bytes + written, allowed - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<DWORD>(n);
        }
        handle.bytes += written;
        *pcWritten = written;
        return written == wanted ? TRUE : fail(kWriteFault);
    });
}

BOOL EndPagePrinter(HANDLE hPrinter)
{
    return withDocument(hPrinter, [](PrinterHandle& handle) -> BOOL {
        if (handle.inPage) ++handle.pages;
        handle.inPage = false;
        return TRUE;
    });
}

BOOL EndDocPrinter(HANDLE hPrinter)
{
    return withDocument(hPrinter, [](PrinterHandle& handle) { return finishJob(handle, SpooledJobState::eQueued); });
}

BOOL AbortPrinter(HANDLE hPrinter)
{
    return withDocument(hPrinter, [](PrinterHandle& handle) { return finishJob(handle, SpooledJobState::eAborted); });
}

BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
    LPDWORD pcReturned)
{
    return guarded(
        [&] { return enumJobs<char>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
    LPDWORD pcReturned)
{
    return guarded(
        [&] { return enumJobs<char16_t>(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned); });
}
