#include "platform/spooler/SpoolerStore.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/ReadScope.h"
#include "platform/files/WriteAll.h"
#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/SpoolerNotify.h"
#include "platform/text/TextConversion.h"
#include "platform/spooler/Winspool.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

namespace kv::platform::spooler {

namespace {

// The first line of a state file. Files of the second kind end with an end
// record, "end <records> <CRC-32>": the number of printer, driver, port,
// monitor and form records and the CRC-32 of every byte before the end
// record, so that a cut or altered file counts as damaged. Files of the
// first kind carry no end record; a whole one ends with a line end.
constexpr std::string_view kStoreMagic = "kv-spooler 2";
constexpr std::string_view kFirstStoreMagic = "kv-spooler 1";
constexpr std::string_view kEndRecord = "end ";
// Largest state file read; a larger one counts as damaged.
constexpr size_t kMaxStateBytes = 64u << 20;

std::filesystem::path stateFile() { return statePath("spooler/state"); }
// Where builds before the lock file kept the job count.
std::filesystem::path earlierJobCounterFile() { return statePath("spooler/nextjob"); }

// The job count as kept: the ID as five digits and a line end.
constexpr size_t kJobCounterBytes = 6;
constexpr DWORD kLastJobId = 99999;

// Writes each field as one line, appended to the state's text.
struct FieldWriter : RecordLines {
    void operator()(const char* key, const std::u16string& v) { line(key, escapeValue(utf16ToUtf8(v))); }
    void operator()(const char* key, const DWORD& v) { number(key, v); }
    void operator()(const char* key, const LONG& v) { number(key, v); }
    void operator()(const char* key, const std::vector<uint8_t>& v)
    {
        static const char kHex[] = "0123456789abcdef";
        out.append(key).append(1, ' ');
        for (uint8_t b : v) {
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        out.push_back('\n');
    }
    void operator()(const char* key, const std::vector<std::u16string>& v)
    {
        for (const auto& item : v)
            (*this)(key, item);
    }
};

// Sets the one field whose key matches; other fields stay as they are.
struct FieldReader {
    std::string_view key, value;
    void operator()(const char* k, std::u16string& v)
    {
        if (key == k) v = utf8ToUtf16(unescapeValue(value));
    }
    template <class N>
    void number(const char* k, N& v)
    {
        N parsed {};
        if (key == k && std::from_chars(value.data(), value.data() + value.size(), parsed).ec == std::errc())
            v = parsed;
    }
    void operator()(const char* k, DWORD& v) { number(k, v); }
    void operator()(const char* k, LONG& v) { number(k, v); }
    void operator()(const char* k, std::vector<uint8_t>& v)
    {
        if (key != k) return;
        v.clear();
        for (size_t i = 0; i + 1 < value.size(); i += 2) {
            uint8_t b = 0;
            std::from_chars(value.data() + i, value.data() + i + 2, b, 16);
            v.push_back(b);
        }
    }
    void operator()(const char* k, std::vector<std::u16string>& v)
    {
        if (key == k) v.push_back(utf8ToUtf16(unescapeValue(value)));
    }
};

// Whether every text field reads back as it is: a lone surrogate half is
// stored as U+FFFD. Other fields always do.
struct RoundTripCheck {
    bool exact = true;
    void operator()(const char*, const std::u16string& v)
    {
        for (size_t i = 0; i < v.size(); ++i) {
            const char16_t c = v[i];
            if (c < 0xD800 || c > 0xDFFF) continue;
            if (c <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF)
                ++i;
            else
                exact = false;
        }
    }
    void operator()(const char* key, const std::vector<std::u16string>& v)
    {
        for (const auto& item : v)
            (*this)(key, item);
    }
    template <class Other>
    void operator()(const char*, const Other&)
    { }
};

template <class V, class R>
void visitPrinter(V& v, R& r)
{
    v("name", r.name);
    v("server", r.serverName);
    v("share", r.shareName);
    v("port", r.portName);
    v("driver", r.driverName);
    v("comment", r.comment);
    v("location", r.location);
    v("sepfile", r.sepFile);
    v("processor", r.printProcessor);
    v("datatype", r.dataType);
    v("parameters", r.parameters);
    v("devmode", r.devMode);
    v("attributes", r.attributes);
    v("priority", r.priority);
    v("defaultpriority", r.defaultPriority);
    v("starttime", r.startTime);
    v("untiltime", r.untilTime);
    v("status", r.status);
    v("notselected", r.notSelectedTimeout);
    v("retry", r.retryTimeout);
}

template <class V, class R>
void visitDriver(V& v, R& r)
{
    v("name", r.name);
    v("environment", r.environment);
    v("version", r.version);
    v("driverpath", r.driverPath);
    v("datafile", r.dataFile);
    v("configfile", r.configFile);
    v("helpfile", r.helpFile);
    v("dependent", r.dependentFiles);
    v("monitor", r.monitorName);
    v("defaultdatatype", r.defaultDataType);
}

template <class V, class R>
void visitPort(V& v, R& r)
{
    v("name", r.name);
    v("monitor", r.monitorName);
    v("description", r.description);
    v("type", r.type);
}

template <class V, class R>
void visitMonitor(V& v, R& r)
{
    v("name", r.name);
    v("environment", r.environment);
    v("dll", r.dllName);
}

template <class V, class R>
void visitForm(V& v, R& r)
{
    v("name", r.name);
    v("flags", r.flags);
    v("cx", r.size.cx);
    v("cy", r.size.cy);
    v("left", r.imageableArea.left);
    v("top", r.imageableArea.top);
    v("right", r.imageableArea.right);
    v("bottom", r.imageableArea.bottom);
}

uint64_t recordCount(const SpoolerState& state)
{
    return state.printers.size() + state.drivers.size() + state.ports.size() + state.monitors.size() +
        state.forms.size();
}

// The end record of a state whose text up to the end record is `text`:
// "end <records> <CRC-32 in 8 lowercase hex digits>" and a line end.
std::string endRecordOf(const SpoolerState& state, std::string_view text)
{
    const uLong crc =
        ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char end[48];
    std::snprintf(end, sizeof end, "%.*s%llu %08lx\n", static_cast<int>(kEndRecord.size()), kEndRecord.data(),
        static_cast<unsigned long long>(recordCount(state)), static_cast<unsigned long>(crc));
    return end;
}

SpoolerState defaultState()
{
    SpoolerState state;
    state.monitors.push_back({u"Local Port", u"Windows NT x86", u"localspl.dll"});
    for (const char16_t* name : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:"})
        state.ports.push_back({name, u"Local Port", u"Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
    state.ports.push_back({u"FILE:", u"Local Port", u"Local Port", PORT_TYPE_WRITE});
    return state;
}

}  // namespace

// flock locks belong to the open file description, so threads of one process
// exclude each other as processes do. The job count is written into the lock
// file, so a symbolic link in its place is refused rather than followed to
// whatever file it names.
StateLock::StateLock(bool exclusive)
{
    m_fd = ::open(statePath("spooler/lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) { }
}

StateLock::~StateLock()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool parseState(std::string_view text, SpoolerState& state)
{
    state = SpoolerState();
    const size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return false;
    const std::string_view magic = text.substr(0, firstEnd);
    std::string_view endRecord;
    if (magic == kStoreMagic) {
        // The end record is the last line; what precedes it is what it counts.
        if (!text.ends_with('\n')) return false;
        const size_t endAt = text.rfind('\n', text.size() - 2) + 1;
        if (endAt <= firstEnd) return false;
        endRecord = text.substr(endAt);
        text = text.substr(0, endAt);
    } else if (magic != kFirstStoreMagic || !text.ends_with('\n')) {
        return false;
    }
    std::istringstream in {std::string(text.substr(firstEnd + 1))};
    std::string line;
    enum {
        eNone,
        ePrinter,
        eDriver,
        ePort,
        eMonitor,
        eForm
    } section = eNone;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        std::string_view key = std::string_view(line).substr(0, space);
        std::string_view value =
            space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1);
        if (space == std::string::npos) {
            if (key == "printer") {
                section = ePrinter;
                state.printers.emplace_back();
            } else if (key == "driver") {
                section = eDriver;
                state.drivers.emplace_back();
            } else if (key == "port") {
                section = ePort;
                state.ports.emplace_back();
            } else if (key == "monitor") {
                section = eMonitor;
                state.monitors.emplace_back();
            } else if (key == "form") {
                section = eForm;
                state.forms.emplace_back();
            }
            continue;
        }
        FieldReader r {key, value};
        switch (section) {
        case eNone:
            r("default", state.defaultPrinter);
            r("nextjob", state.nextJobId);
            if (key == "changes") std::from_chars(value.data(), value.data() + value.size(), state.changeCount);
            break;
        case ePrinter:
            visitPrinter(r, state.printers.back());
            break;
        case eDriver:
            visitDriver(r, state.drivers.back());
            break;
        case ePort:
            visitPort(r, state.ports.back());
            break;
        case eMonitor:
            visitMonitor(r, state.monitors.back());
            break;
        case eForm:
            visitForm(r, state.forms.back());
            break;
        }
    }
    return magic == kFirstStoreMagic || endRecord == endRecordOf(state, text);
}

namespace {

// Whether parsing the state's serialisation gives the state back.
bool readsBackExactly(const SpoolerState& state)
{
    RoundTripCheck check;
    check("default", state.defaultPrinter);
    for (const auto& r : state.printers)
        visitPrinter(check, r);
    for (const auto& r : state.drivers)
        visitDriver(check, r);
    for (const auto& r : state.ports)
        visitPort(check, r);
    for (const auto& r : state.monitors)
        visitMonitor(check, r);
    for (const auto& r : state.forms)
        visitForm(check, r);
    return check.exact;
}

}  // namespace

std::string serialiseState(const SpoolerState& state)
{
    std::string out;
    FieldWriter w {{out}};
    out.append(kStoreMagic).append(1, '\n');
    w("default", state.defaultPrinter);
    w("nextjob", state.nextJobId);
    w.number("changes", state.changeCount);
    for (const auto& r : state.printers) {
        out += "printer\n";
        visitPrinter(w, r);
    }
    for (const auto& r : state.drivers) {
        out += "driver\n";
        visitDriver(w, r);
    }
    for (const auto& r : state.ports) {
        out += "port\n";
        visitPort(w, r);
    }
    for (const auto& r : state.monitors) {
        out += "monitor\n";
        visitMonitor(w, r);
    }
    for (const auto& r : state.forms) {
        out += "form\n";
        visitForm(w, r);
    }
    return out + endRecordOf(state, out);
}

namespace {

// The last state file this process parsed, by its whole text: the state is a
// function of the text alone, and most calls read the file unchanged.
class ParsedState {
public:
    bool find(const std::string& text, SpoolerState& state)
    {
        std::lock_guard guard(m_mutex);
        if (!m_valid || text != m_text) return false;
        state = m_state;
        return true;
    }
    void keep(std::string text, const SpoolerState& state)
    {
        std::lock_guard guard(m_mutex);
        m_text = std::move(text);
        m_state = state;
        m_valid = true;
    }

private:
    std::mutex m_mutex;
    bool m_valid = false;
    std::string m_text;
    SpoolerState m_state;
};

ParsedState& parsedState()
{
    // Never destroyed: a spooler call from another static object's
    // destructor at exit still finds it.
    static auto* parsed = new ParsedState;
    return *parsed;
}

// The state a read of its file gives, or the fresh machine's when nothing is
// stored yet. A damaged file (or one that cannot be read) reads as the fresh
// machine but answers false, so that no change is written over it.
bool stateFrom(const InputBytes& stored, SpoolerState& state)
{
    if (stored.fault == InputFault::eMissing) {
        state = defaultState();
        return true;
    }
    if (stored && parsedState().find(stored.bytes, state)) return true;
    if (stored && parseState(stored.bytes, state)) {
        parsedState().keep(stored.bytes, state);
        return true;
    }
    state = defaultState();
    return false;
}

// The stored state as it is under the caller's lock: this thread's last read
// of it while one stat finds the file as it was then (every writer replaces
// it), read now otherwise. Its writers' dead temporaries are looked for first
// unless `sweep` is false.
bool readUnlocked(
    SpoolerState& state, InputBytes* read = nullptr, const std::filesystem::path& file = stateFile(), bool sweep = true)
{
    if (sweep) sweepStaleTemporaries(file.parent_path());
    InputBytes stored = ReadScope::readUnchanged(file, kMaxStateBytes);
    const bool whole = stateFrom(stored, state);
    if (read) *read = std::move(stored);
    return whole;
}

// Writes the state; the text written is kept parsed, so that this process's
// next read of it, most often its next job's start, only compares the text.
// A text another process wrote differs and is parsed.
bool writeUnlocked(SpoolerState& state)
{
    std::string text = serialiseState(state);
    if (!replaceFile(stateFile(), text)) return false;
    if (!readsBackExactly(state)) return true;
    std::vector<Notice> notices = std::move(state.notices);
    state.notices.clear();
    parsedState().keep(std::move(text), state);
    state.notices = std::move(notices);
    return true;
}

template <class R>
R* findByName(std::vector<R>& records, std::u16string_view name)
{
    for (auto& r : records)
        if (equalsIgnoreCase(r.name, name)) return &r;
    return nullptr;
}

}  // namespace

PrinterRecord* SpoolerState::findPrinter(std::u16string_view name) { return findByName(printers, name); }
PortRecord* SpoolerState::findPort(std::u16string_view name) { return findByName(ports, name); }
MonitorRecord* SpoolerState::findMonitor(std::u16string_view name) { return findByName(monitors, name); }

DriverRecord* SpoolerState::findDriver(std::u16string_view name, std::u16string_view environment)
{
    for (auto& r : drivers)
        if (equalsIgnoreCase(r.name, name) && equalsIgnoreCase(r.environment, environment)) return &r;
    return nullptr;
}

const std::vector<FormRecord>& builtinForms()
{
    // Sizes in thousandths of a millimetre; imperial sizes are exact inches.
    static const std::vector<FormRecord> forms = [] {
        struct Entry {
            const char16_t* name;
            LONG cx, cy;
        };
        static const Entry entries[] = {
            {u"Letter", 215900, 279400},
            {u"Letter Small", 215900, 279400},
            {u"Tabloid", 279400, 431800},
            {u"Ledger", 431800, 279400},
            {u"Legal", 215900, 355600},
            {u"Statement", 139700, 215900},
            {u"Executive", 184150, 266700},
            {u"A3", 297000, 420000},
            {u"A4", 210000, 297000},
            {u"A4 Small", 210000, 297000},
            {u"A5", 148000, 210000},
            {u"B4 (JIS)", 257000, 364000},
            {u"B5 (JIS)", 182000, 257000},
            {u"Folio", 215900, 330200},
            {u"Quarto", 215000, 275000},
            {u"10x14", 254000, 355600},
            {u"11x17", 279400, 431800},
            {u"Note", 215900, 279400},
            {u"Envelope #9", 98425, 225425},
            {u"Envelope #10", 104775, 241300},
            {u"Envelope #11", 114300, 263525},
            {u"Envelope #12", 120650, 279400},
            {u"Envelope #14", 127000, 292100},
            {u"C size sheet", 431800, 558800},
            {u"D size sheet", 558800, 863600},
            {u"E size sheet", 863600, 1117600},
            {u"Envelope DL", 110000, 220000},
            {u"Envelope C5", 162000, 229000},
            {u"Envelope C3", 324000, 458000},
            {u"Envelope C4", 229000, 324000},
            {u"Envelope C6", 114000, 162000},
            {u"Envelope C65", 114000, 229000},
            {u"Envelope B4", 250000, 353000},
            {u"Envelope B5", 176000, 250000},
            {u"Envelope B6", 176000, 125000},
            {u"Envelope", 110000, 230000},
            {u"Envelope Monarch", 98425, 190500},
            {u"6 3/4 Envelope", 92075, 165100},
            {u"US Std Fanfold", 377825, 279400},
            {u"German Std Fanfold", 215900, 304800},
            {u"German Legal Fanfold", 215900, 330200},
        };
        std::vector<FormRecord> list;
        for (const auto& e : entries)
            list.push_back({e.name, FORM_BUILTIN, {e.cx, e.cy}, {0, 0, e.cx, e.cy}});
        return list;
    }();
    return forms;
}

SpoolerState loadState(bool* damaged)
{
    // An operation's reads after its first take the state it read then: kept
    // parsed beside the scope's generation, they need neither the file's
    // name nor its bytes.
    struct Loaded {
        uint64_t generation = 0;
        SpoolerState state;
        bool whole = false;
    };
    thread_local Loaded last;
    if (ReadScope::generation() != 0 && last.generation == ReadScope::generation()) {
        if (damaged) *damaged = !last.whole;
        return last.state;
    }
    SpoolerState state;
    InputBytes stored;
    bool whole = false;
    const std::filesystem::path file = stateFile();
    if (ReadScope::find(file, stored)) {
        whole = stateFrom(stored, state);
    } else {
        StateLock lock(false);
        whole = readUnlocked(state, &stored, file);
        ReadScope::keep(file, stored);
    }
    if (ReadScope::generation() != 0) {
        last.generation = ReadScope::generation();
        last.state = state;
        last.whole = whole;
    }
    if (damaged) *damaged = !whole;
    return state;
}

namespace {

// Runs `use` on the state read under the exclusive lock, the lock's, the
// read's and memory's failures told as the spooler tells them. `sweep`
// removes the temporaries dead writers left, which only a call that may
// write needs.
BOOL underExclusiveLock(bool sweep, const std::function<BOOL(SpoolerState&, const StateLock&)>& use)
{
    try {
        StateLock lock(true);
        if (!lock.held()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        SpoolerState state;
        if (!readUnlocked(state, nullptr, stateFile(), sweep)) {
            SetLastError(ERROR_BADDB);
            return FALSE;
        }
        return use(state, lock);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    } catch (const std::exception&) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
}

}  // namespace

BOOL updateState(const std::function<bool(SpoolerState&)>& change)
{
    std::vector<Notice> notices;
    const BOOL changed = underExclusiveLock(true, [&](SpoolerState& state, const StateLock&) -> BOOL {
        if (!change(state)) return FALSE;
        if (!state.notices.empty()) ++state.changeCount;
        if (!SpoolerFaults::storeMayProceed() || !writeUnlocked(state)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        SpoolerFaults::storeSucceeded();
        notices = std::move(state.notices);
        return TRUE;
    });
    // Told once the lock is given back, so that a listener may read.
    if (changed) announce(notices);
    return changed;
}

BOOL withStateLocked(const std::function<bool(SpoolerState&, const StateLock&)>& use)
{
    // Nothing is written, so the writers' temporaries are left to the next
    // read that may write.
    return underExclusiveLock(
        false, [&](SpoolerState& state, const StateLock& lock) -> BOOL { return use(state, lock) ? TRUE : FALSE; });
}

namespace {

DWORD followingJobId(DWORD id) { return id >= kLastJobId ? 1 : id + 1; }

// The ID a whole counter file holds, or 0.
DWORD counterValue(std::string_view text)
{
    if (text.size() != kJobCounterBytes || text.back() != '\n') return 0;
    DWORD id = 0;
    const char* end = text.data() + kJobCounterBytes - 1;
    const auto [at, ec] = std::from_chars(text.data(), end, id);
    return ec == std::errc() && at == end && id >= 1 && id <= kLastJobId ? id : 0;
}

// The ID after the highest job whose data file is in the spool directory,
// or 0 when there is none.
DWORD pastSpooledJobs()
{
    DWORD highest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(HostConfig::spoolDirectory(), ec)) {
        const std::string name = entry.path().filename().string();
        DWORD id = 0;
        const auto [at, parsed] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (parsed == std::errc() && std::string_view(at) == ".SPL" && id <= kLastJobId)
            highest = std::max(highest, id);
    }
    return highest == 0 ? 0 : followingJobId(highest);
}

}  // namespace

JobCounter::JobCounter(const StateLock& lock, const SpoolerState& state) : m_fd(lock.fd())
{
    char text[kJobCounterBytes + 1] = {};
    const ssize_t got = m_fd >= 0 ? ::pread(m_fd, text, sizeof text, 0) : -1;
    m_next = got > 0 ? counterValue(std::string_view(text, static_cast<size_t>(got))) : 0;
    m_whole = m_next != 0;
    if (m_whole) return;
    const InputBytes earlier = readInputFile(earlierJobCounterFile(), kJobCounterBytes + 1);
    m_earlierFile = earlier.fault != InputFault::eMissing;
    if (earlier) m_next = counterValue(earlier.bytes);
    if (m_next != 0) return;
    m_next = state.nextJobId >= 1 && state.nextJobId <= kLastJobId ? state.nextJobId : 1;
    if (const DWORD past = pastSpooledJobs(); past > m_next) m_next = past;
}

DWORD JobCounter::take()
{
    const DWORD id = m_next;
    m_next = followingJobId(m_next);
    return id;
}

bool JobCounter::store()
{
    char text[kJobCounterBytes + 1];
    std::snprintf(text, sizeof text, "%05u\n", static_cast<unsigned>(m_next));
    // Always the same length, so the write replaces a whole count; a file
    // that held something else is cut to it.
    const bool stored = m_fd >= 0 && writeAllAt(m_fd, text, kJobCounterBytes, 0) == 0 &&
        (m_whole || ::ftruncate(m_fd, kJobCounterBytes) == 0);
    // The earlier build's count would only go stale beside the lock file's.
    if (stored && m_earlierFile) {
        std::error_code ec;
        std::filesystem::remove(earlierJobCounterFile(), ec);
    }
    return stored;
}

void resetState()
{
    ReadScope::forget();
    StateLock lock(true);
    std::error_code ec;
    std::filesystem::remove(stateFile(), ec);
    // The lock file stays, held by others perhaps; only its count goes (one
    // that could not be cut only costs IDs).
    [[maybe_unused]] const int cut = lock.held() ? ::ftruncate(lock.fd(), 0) : 0;
    std::filesystem::remove(earlierJobCounterFile(), ec);
    for (const auto& entry : std::filesystem::directory_iterator(HostConfig::spoolDirectory(), ec)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".SPL" || ext == ".SHD") std::filesystem::remove(entry.path(), ec);
    }
}

JobPaths jobPaths(DWORD jobId) { return jobPaths(HostConfig::spoolDirectory(), jobId); }

JobPaths jobPaths(const std::filesystem::path& spool, DWORD jobId)
{
    char name[32];
    std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(jobId));
    const std::string base = (spool / name).string();
    return {base + ".SPL", base + ".SHD"};
}

std::string escapeValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : next;
    }
    return out;
}

}  // namespace kv::platform::spooler
