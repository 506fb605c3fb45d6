#pragma once
// Helpers shared by the spooler's entry points: argument text, DEVMODE images,
// the packing of records into a caller's buffer and the guard that keeps
// exceptions inside the entry points.
#include "platform/text/TextConversion.h"
#include "platform/spooler/Winspool.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kv::platform {
struct SpooledJob;
}

namespace kv::platform::spooler {

inline constexpr char16_t kCurrentEnvironment[] = u"Windows NT x86";
inline constexpr char16_t kWin40Environment[] = u"Windows 4.0";
inline constexpr size_t kMaxPrinterName = 220;
inline constexpr size_t kMaxFormName = 63;
inline constexpr size_t kMaxName = 259;

// Argument text; a null pointer is the empty string.
inline std::u16string in(const char* text) { return text ? ansiToUtf16(text) : std::u16string(); }
inline std::u16string in(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

template <class C>
std::basic_string<C> out(std::u16string_view text)
{
    if constexpr (std::is_same_v<C, char>)
        return utf16ToAnsi(text);
    else
        return std::u16string(text);
}

inline BOOL fail(LONG error)
{
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

// A name that the spooler can keep: not empty, at most `maxLength` characters,
// no control characters, path separators, commas or "..".
bool isValidName(std::u16string_view name, size_t maxLength);

// A printer's or a driver's name, which people read ("KV Quillmark Q30/Q80"):
// not empty, at most `maxLength` characters, no control characters, no
// backslash (it separates registry keys and the parts of "\\server\printer")
// and no comma (records join names with commas). '/' and ".." are allowed,
// as they are by the spooler these calls stand for; where such a name names
// a file, fileNameOfName maps it.
bool isValidDisplayName(std::u16string_view name, size_t maxLength);

// True when `server` names this machine: null, empty or "\\COMPUTERNAME".
bool isLocalServer(std::u16string_view server);

// The environment a caller names, with the empty name as this machine's;
// false for an environment the spooler does not know.
bool resolveEnvironment(std::u16string_view requested, std::u16string& environment);

// DEVMODE images. The spooler keeps the wide form. Reading a caller's DEVMODE
// trusts only its dmSize and dmDriverExtra, and refuses sizes that cannot be
// a DEVMODE; an empty result with `ok` false means a refused DEVMODE.
std::vector<uint8_t> devModeFromCaller(const DEVMODEW* devMode, bool& ok);
std::vector<uint8_t> devModeFromCaller(const DEVMODEA* devMode, bool& ok);
std::vector<uint8_t> narrowDevMode(const std::vector<uint8_t>& wide);  // empty when it cannot be narrowed

// Lays out records and their variable parts in a caller's buffer: the fixed
// records first, then strings and DEVMODEs in the order they are placed. With
// a null buffer it only counts the bytes.
template <class C>
class Packer {
public:
    Packer(LPBYTE buffer, size_t fixedBytes) : m_base(buffer), m_used(fixedBytes) { }

    C* text(std::u16string_view value) { return place(out<C>(value), 1); }
    C* multiText(const std::vector<std::u16string>& items)
    {
        std::basic_string<C> joined;
        for (const auto& item : items) {
            joined += out<C>(item);
            joined += C(0);
        }
        return place(joined, 1);
    }
    void* bytes(const std::vector<uint8_t>& data)
    {
        if (data.empty()) return nullptr;
        m_used = (m_used + 7) & ~size_t(7);
        void* where = m_base ? m_base + m_used : nullptr;
        if (m_base) std::memcpy(where, data.data(), data.size());
        m_used += data.size();
        return where;
    }
    size_t used() const { return m_used; }

private:
    // Places `value` with `terminators` extra NULs after it.
    C* place(const std::basic_string<C>& value, size_t terminators)
    {
        m_used = (m_used + alignof(C) - 1) & ~(alignof(C) - 1);
        C* where = m_base ? reinterpret_cast<C*>(m_base + m_used) : nullptr;
        if (m_base) {
            std::memcpy(where, value.data(), value.size() * sizeof(C));
            std::memset(where + value.size(), 0, terminators * sizeof(C));
        }
        m_used += (value.size() + terminators) * sizeof(C);
        return where;
    }

    LPBYTE m_base;
    size_t m_used;
};

// Packs one Info per record with `fill(Info&, Packer<C>&, const Record&)`,
// following the two-call size protocol. `pcReturned` may be null for the Get
// calls, which pack a single record.
template <class Info, class C, class Record, class Fill>
BOOL packRecords(
    const std::vector<Record>& records, Fill fill, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
    if (pcReturned) *pcReturned = 0;
    size_t fixed = records.size() * sizeof(Info);
    Packer<C> measure(nullptr, fixed);
    for (const auto& r : records) {
        Info scratch {};
        fill(scratch, measure, r);
    }
    if (measure.used() > 0xFFFFFFFFu) return fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(measure.used());
    if (measure.used() > cbBuf || (!buffer && measure.used() > 0)) return fail(ERROR_INSUFFICIENT_BUFFER);
    Packer<C> packer(buffer, fixed);
    for (size_t i = 0; i < records.size(); ++i) {
        Info info {};
        fill(info, packer, records[i]);
        std::memcpy(buffer + i * sizeof(Info), &info, sizeof(Info));
    }
    if (pcReturned) *pcReturned = static_cast<DWORD>(records.size());
    return TRUE;
}

// Runs an entry point's body; an exception becomes the entry's failure result.
template <class F>
auto guarded(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return decltype(body()) {};
}

// A data type the print processor takes ("RAW", "TEXT", the EMF versions).
bool isKnownDataType(std::u16string_view type);

// Job records in the spool directory, and their text.
std::string jobRecordText(const SpooledJob& job);
// None for a record without a job ID or cut short before its "submitted"
// line; a last line cut short is left out.
std::optional<SpooledJob> parseJobRecord(std::string_view record);
// In ID order; unreadable records are left out, and a damaged one whose data
// file no live writer holds goes with its data.
std::vector<SpooledJob> readJobRecords();
// Writes the record of a job being started in place, a record left under its
// name replaced: only under the state's exclusive lock, which keeps every
// reader away until it is whole. Answers its descriptor, open for the job's
// end, or -1.
int createJobRecord(const SpooledJob& job, const std::string& record);
// Appends the job's end (its state, pages and size) to the record made at
// its start, as one line, and waits until it is on disk.
bool appendJobEnd(int recordFd, const SpooledJob& job);
bool writeJobRecord(const SpooledJob& job, bool durable = true);
bool writeJobRecord(const SpooledJob& job, const std::string& record, bool durable);  // to the record file named

// The number of queued jobs of a printer (jobs being spooled included).
DWORD queuedJobCount(std::u16string_view printer);

}  // namespace kv::platform::spooler
