/*
 * Keeps named numbers and strings in a text file, one escaped line per value, and serves them
 * through PerCIS. A call takes the lock, parses the whole file into entries, finds its name
 * ignoring case and, when storing, writes the whole list back. Nothing is cached between calls, so
 * the file is the shared state and the lock has to span both the read and the write. The
 * constructor decides whether the store is usable, and that answer gates the later calls.
 * PerToolbox adds the choice of file, derived from the host's user name.
 */
#include "platform/kvcommon/PerCIS.h"

#include "platform/files/AtomicFile.h"
#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/kvcommon/CSString.h"

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One line per value: kind (W, D or S), tab, name, tab, value. Names and
// string values escape backslash, tab and line breaks.
struct Entry {
    // A name has one kind at a time: storing a string under the name of a word turns the entry
    // into kind S.
    char kind;
    std::string name;
    // Held unescaped; numbers are kept as decimal digits.
    std::string value;
};

// Lines end at a line feed and fields at a tab, so neither may appear raw in a name or value. A
// tab inside a value is written as a backslash and the letter t, and the backslash itself is
// doubled to keep the way back unambiguous.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash with nothing after it, or before an unknown letter, makes the text
        // unreadable, and readEntries then skips that line.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Larger files are not a settings store of ours and are read as empty.
constexpr size_t kMaxStoreBytes = 1u << 20;

// A damaged line is skipped; the others stay readable.
std::vector<Entry> readEntries(const std::filesystem::path& file)
{
    std::vector<Entry> entries;
    std::istringstream in(kv::platform::readWholeFile(file, kMaxStoreBytes).value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        // Four characters is the shortest entry: kind, tab, a one-character name, tab. The value
        // may be empty.
        if (line.size() < 4 || line[1] != '\t' || std::strchr("WDS", line[0]) == nullptr) continue;
        auto tab = line.find('\t', 2);
        if (tab == std::string::npos) continue;
        auto name = unescape(line.substr(2, tab - 2));
        auto value = unescape(line.substr(tab + 1));
        if (!name || !value || name->empty()) continue;
        entries.push_back({line[0], *name, *value});
    }
    return entries;
}

bool writeEntries(const std::filesystem::path& file, const std::vector<Entry>& entries)
{
    std::ostringstream text;
    for (const Entry& e : entries)
        text << e.kind << '\t' << escape(e.name) << '\t' << escape(e.value) << '\n';
    return kv::platform::replaceFile(file, text.str());
}

// The pointer aims into the vector and is lost when the vector grows; the callers append only
// after a search that found nothing.
Entry* findEntry(std::vector<Entry>& entries, const char* name)
{
    for (Entry& e : entries)
        if (CSiStrcmpi(e.name.c_str(), name) == 0) return &e;
    return nullptr;
}

// Readers and writers of one store exclude each other, in this process and
// in others, through a lock file beside it.
std::filesystem::path lockFileOf(const std::filesystem::path& file) { return file.string() + ".lock"; }

// Digits alone pass: no sign, blank or empty text. Ten digits are enough for 4294967295, the
// largest 32-bit value; larger ten-digit numbers are left to the caller's limit check.
std::optional<unsigned long> parseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

}  // namespace

// Usable means the directory exists or can be made and can be read, written and entered, since the
// lock file and the settings file both live in it.
PerCIS::PerCIS(std::filesystem::path file, LONG* error) : m_file(std::move(file))
{
    LONG result = ERROR_SUCCESS;
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec)
        result = ERROR_PATH_NOT_FOUND;
    else if (::access(m_file.parent_path().c_str(), R_OK | W_OK | X_OK) != 0)
        result = ERROR_ACCESS_DENIED;
    m_usable = result == ERROR_SUCCESS;
    if (error) *error = result;
}

namespace {

// value is read as well as written: it must hold the default on entry, because that default is
// stored when no fitting entry exists.
template <typename T>
BOOL retrieveOrStoreNumber(
    const std::filesystem::path& file, bool usable, char kind, unsigned long limit, const char* name, T* value)
{
    if (!usable || !name || !*name || !value) return FALSE;
    kv::platform::FileLock lock(lockFileOf(file));
    auto entries = readEntries(file);
    if (Entry* e = findEntry(entries, name); e && e->kind == kind) {
        // A stored number above the limit counts as absent. With kind W and limit 65535, "70000"
        // is replaced by the caller's default.
        if (auto number = parseNumber(e->value); number && *number <= limit) {
            *value = static_cast<T>(*number);
            return TRUE;
        }
    }
    // Reached also when the name exists with another kind or an unreadable number; that entry is
    // overwritten in place, so the name does not appear twice.
    if (Entry* e = findEntry(entries, name))
        *e = {kind, name, std::to_string(*value)};
    else
        entries.push_back({kind, name, std::to_string(*value)});
    return writeEntries(file, entries) ? TRUE : FALSE;
}

BOOL storeValue(const std::filesystem::path& file, bool usable, char kind, const char* name, const std::string& value)
{
    if (!usable || !name || !*name) return FALSE;
    kv::platform::FileLock lock(lockFileOf(file));
    auto entries = readEntries(file);
    if (Entry* e = findEntry(entries, name))
        *e = {kind, name, value};
    else
        entries.push_back({kind, name, value});
    return writeEntries(file, entries) ? TRUE : FALSE;
}

}  // namespace

BOOL PerCIS::RetrieveOrStoreWord(const char* name, WORD* value)
{
    return retrieveOrStoreNumber(m_file, m_usable, 'W', 0xFFFFul, name, value);
}

BOOL PerCIS::RetrieveOrStoreDWord(const char* name, DWORD* value)
{
    return retrieveOrStoreNumber(m_file, m_usable, 'D', 0xFFFFFFFFul, name, value);
}

BOOL PerCIS::StoreWord(const char* name, WORD value)
{
    return storeValue(m_file, m_usable, 'W', name, std::to_string(value));
}

BOOL PerCIS::StoreDWord(const char* name, DWORD value)
{
    return storeValue(m_file, m_usable, 'D', name, std::to_string(value));
}

BOOL PerCIS::StoreStr(const char* name, const char* value)
{
    // Checked here because storeValue takes a std::string, which cannot be built from null.
    if (!value) return FALSE;
    return storeValue(m_file, m_usable, 'S', name, value);
}

BOOL PerCIS::RetrieveStr(const char* name, char* buffer, DWORD size)
{
    if (!buffer || size == 0) return FALSE;
    // Emptied before the remaining checks so that each later failure leaves a terminated, empty
    // string.
    buffer[0] = 0;
    if (!m_usable || !name || !*name) return FALSE;
    kv::platform::FileLock lock(lockFileOf(m_file));
    auto entries = readEntries(m_file);
    Entry* e = findEntry(entries, name);
    if (!e || e->kind != 'S') return FALSE;
    CSiStrncpy(buffer, e->value.c_str(), size);
    return TRUE;
}

namespace {

// Turns the user name into a single file name: separators, null characters and a leading dot
// become underscores. "DOM\ann" gives "DOM_ann.settings", and an empty name gives "_.settings".
std::filesystem::path toolboxStoreFile()
{
    std::string user = kv::platform::HostConfig::userName();
    std::string safe;
    for (char c : user)
        safe += (c == '/' || c == '\\' || c == 0 || (c == '.' && safe.empty())) ? '_' : c;
    if (safe.empty()) safe = "_";
    return kv::platform::stateRoot() / "kvcommon" / "toolbox" / (safe + ".settings");
}

}  // namespace

PerToolbox::PerToolbox(LONG* error) : PerCIS(toolboxStoreFile(), error) { }
