#pragma once
#include "platform/win/WinTypes.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform::spooler {

struct PrinterRecord {
    std::u16string name;
    std::u16string serverName;  // "\\host" for a connection to another machine's printer, else empty
    std::u16string shareName, portName, driverName, comment, location, sepFile;
    std::u16string printProcessor = u"WinPrint";
    std::u16string dataType = u"RAW";
    std::u16string parameters;
    std::vector<uint8_t> devMode;  // a DEVMODEW image: dmSize + dmDriverExtra bytes, or none
    DWORD attributes = 0;          // never holds PRINTER_ATTRIBUTE_DEFAULT; the state keeps the default
    DWORD priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
    DWORD notSelectedTimeout = 15000, retryTimeout = 45000;  // milliseconds
};

struct DriverRecord {
    std::u16string name, environment;
    DWORD version = 0;
    std::u16string driverPath, dataFile, configFile, helpFile;
    std::vector<std::u16string> dependentFiles;
    std::u16string monitorName, defaultDataType;
};

struct PortRecord {
    std::u16string name, monitorName, description;
    DWORD type = 0;  // PORT_TYPE_ bits
};

struct MonitorRecord {
    std::u16string name, environment, dllName;
};

struct FormRecord {
    std::u16string name;
    DWORD flags = 0;  // FORM_USER, FORM_BUILTIN or FORM_PRINTER
    SIZEL size {};
    RECTL imageableArea {};
};

// A change that the spooler announces to the windows of the processes that
// made it (see SpoolerNotify.h).
struct Notice {
    uint32_t message;
    std::u16string text;
};

// Everything the simulated spooler keeps between runs, except the jobs, which
// are files in the spool directory.
struct SpoolerState {
    std::vector<PrinterRecord> printers;
    std::vector<DriverRecord> drivers;
    std::vector<PortRecord> ports;
    std::vector<MonitorRecord> monitors;
    std::vector<FormRecord> forms;  // user and printer forms; the built-in forms are not stored
    std::u16string defaultPrinter;
    uint32_t nextJobId = 1;
    uint64_t changeCount = 0;

    std::vector<Notice> notices;  // made by a change, sent after it is stored; never stored

    PrinterRecord* findPrinter(std::u16string_view name);
    DriverRecord* findDriver(std::u16string_view name, std::u16string_view environment);
    PortRecord* findPort(std::u16string_view name);
    MonitorRecord* findMonitor(std::u16string_view name);
};

// The forms every machine has, in DEVMODE paper-code order (position 1 is
// Letter, the code DMPAPER_LETTER).
const std::vector<FormRecord>& builtinForms();

// The state file's text, and back. parseState answers false for text that is
// not a whole spooler state (cut, altered, or of another kind); lines it
// cannot read are skipped. States are written with an end record that counts
// the records and sums the bytes; files written before it was kept are still
// read.
bool parseState(std::string_view text, SpoolerState& state);
std::string serialiseState(const SpoolerState& state);

// Holds the spooler's lock (a lock file under the state root), shared or
// exclusive, for the object's life; safe between threads and processes. The
// lock file also keeps the job counter (JobCounter), which only the holder of
// the exclusive lock reads or writes.
class StateLock {
public:
    explicit StateLock(bool exclusive);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The state as stored now (the fresh machine's on a new root or when the
// stored state is damaged; `damaged` tells which), read under a shared lock.
// Reading it first removes the temporary files that killed writers left
// beside it.
SpoolerState loadState(bool* damaged = nullptr);

// Runs `change` on the stored state under an exclusive lock, safe between
// threads and processes. When it answers true the state is written back
// atomically and its notices are announced. Answers what `change` answered,
// or FALSE with the last error set when the state could not be stored
// (ERROR_BADDB for a damaged state file, which is left as it is).
BOOL updateState(const std::function<bool(SpoolerState&)>& change);

// Runs `use` on the stored state under the exclusive lock, as updateState
// does, but never writes the state back: for a change kept in files of its
// own (a job's start) that must find the state as it is and keep every
// change of it out meanwhile. `use` is given the lock it runs under. Answers
// what `use` answered, or FALSE with the last error set as updateState sets
// it.
BOOL withStateLocked(const std::function<bool(SpoolerState&, const StateLock&)>& use);

// The job IDs handed out, 1 to 99999 and round again, kept in the lock file
// itself (the next ID as five digits and a line end), which every job's
// start holds open already, so that a start leaves the printers' set-up
// alone and opens no other file for its ID. Used only under the exclusive
// lock (withStateLocked), which makes each ID go to one job across threads
// and processes. The count is rewritten in place and not waited for: a lost
// or stale count only costs IDs, since each job's data file is created
// exclusively and a taken name moves on to the next ID. A lock file without
// a whole count goes on from the file "nextjob" beside the state, where
// earlier builds kept the count (removed once the lock file holds it), else
// from the state's own next ID (the one builds before either kept), or past
// the highest job whose data file is still spooled.
class JobCounter {
public:
    JobCounter(const StateLock& lock, const SpoolerState& state);
    JobCounter(const JobCounter&) = delete;
    JobCounter& operator=(const JobCounter&) = delete;

    // The next ID, counted as taken.
    DWORD take();
    // Writes the next ID back; false when it could not be written (the
    // next start then falls back as on a damaged count).
    bool store();

private:
    int m_fd = -1;  // the lock's, not owned
    DWORD m_next = 1;
    bool m_whole = false;        // the lock file held a count when read
    bool m_earlierFile = false;  // the count came from an earlier build's file
};

// Removes the stored state and every spooled job.
void resetState();

// The job data and record files of one job in the spool directory (the
// host's, or `spool` as the host named it earlier).
struct JobPaths {
    std::string data, record;
};
JobPaths jobPaths(DWORD jobId);
JobPaths jobPaths(const std::filesystem::path& spool, DWORD jobId);

// Text records as the state and the job records are kept: one "key value"
// line per field; values escape backslash, line ends and NUL.
std::string escapeValue(std::string_view value);
std::string unescapeValue(std::string_view value);

// Appends a record's lines to `out`.
struct RecordLines {
    std::string& out;

    void line(std::string_view key, std::string_view value)
    {
        out.append(key).append(1, ' ').append(value).append(1, '\n');
    }
    template <class N>
    void number(std::string_view key, N value)
    {
        out.append(key).append(1, ' ');
        appendNumber(out, value);
        out.append(1, '\n');
    }
    // The number's decimal digits.
    template <class N>
    static void appendNumber(std::string& out, N value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, static_cast<size_t>(end - digits));
    }
};

}  // namespace kv::platform::spooler
