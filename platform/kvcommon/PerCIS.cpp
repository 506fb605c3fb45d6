#include "platform/kvcommon/PerCIS.h"

#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/kvcommon/CSString.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// One line per value: kind (W, D or S), tab, name, tab, value. Names and
// string values escape backslash, tab and line breaks.
struct Entry {
    char kind;
    std::string name;
    std::string value;
};

std::mutex g_storeMutex;

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// A damaged line is skipped; the others stay readable.
std::vector<Entry> readEntries(const std::filesystem::path& file) {
    std::vector<Entry> entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line[1] != '\t' || std::strchr("WDS", line[0]) == nullptr)
            continue;
        auto tab = line.find('\t', 2);
        if (tab == std::string::npos)
            continue;
        auto name = unescape(line.substr(2, tab - 2));
        auto value = unescape(line.substr(tab + 1));
        if (!name || !value || name->empty())
            continue;
        entries.push_back({line[0], *name, *value});
    }
    return entries;
}

bool writeEntries(const std::filesystem::path& file, const std::vector<Entry>& entries) {
    std::ostringstream text;
    for (const Entry& e : entries)
        text << e.kind << '\t' << escape(e.name) << '\t' << escape(e.value) << '\n';
    std::string bytes = text.str();
    std::string temp = file.string() + ".tmp." + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

Entry* findEntry(std::vector<Entry>& entries, const char* name) {
    for (Entry& e : entries)
        if (CSiStrcmpi(e.name.c_str(), name) == 0)
            return &e;
    return nullptr;
}

// Serialises readers and writers of one store: a mutex inside the process and
// an advisory lock on a companion file between processes.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& file) : m_guard(g_storeMutex) {
        std::string lockName = file.string() + ".lock";
        m_fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~StoreLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

std::optional<unsigned long> parseNumber(const std::string& text) {
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

}  // namespace

PerCIS::PerCIS(std::filesystem::path file, LONG* error) : m_file(std::move(file)) {
    LONG result = ERROR_SUCCESS;
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec)
        result = ERROR_PATH_NOT_FOUND;
    else if (::access(m_file.parent_path().c_str(), R_OK | W_OK | X_OK) != 0)
        result = ERROR_ACCESS_DENIED;
    m_usable = result == ERROR_SUCCESS;
    if (error)
        *error = result;
}

namespace {

template <typename T>
BOOL retrieveOrStoreNumber(const std::filesystem::path& file, bool usable, char kind,
                           unsigned long limit, const char* name, T* value) {
    if (!usable || !name || !*name || !value)
        return FALSE;
    StoreLock lock(file);
    auto entries = readEntries(file);
    if (Entry* e = findEntry(entries, name); e && e->kind == kind) {
        if (auto number = parseNumber(e->value); number && *number <= limit) {
            *value = static_cast<T>(*number);
            return TRUE;
        }
    }
    if (Entry* e = findEntry(entries, name))
        *e = {kind, name, std::to_string(*value)};
    else
        entries.push_back({kind, name, std::to_string(*value)});
    return writeEntries(file, entries) ? TRUE : FALSE;
}

BOOL storeValue(const std::filesystem::path& file, bool usable, char kind, const char* name,
                const std::string& value) {
    if (!usable || !name || !*name)
        return FALSE;
    StoreLock lock(file);
    auto entries = readEntries(file);
    if (Entry* e = findEntry(entries, name))
        *e = {kind, name, value};
    else
        entries.push_back({kind, name, value});
    return writeEntries(file, entries) ? TRUE : FALSE;
}

}  // namespace

BOOL PerCIS::RetrieveOrStoreWord(const char* name, WORD* value) {
    return retrieveOrStoreNumber(m_file, m_usable, 'W', 0xFFFFul, name, value);
}

BOOL PerCIS::RetrieveOrStoreDWord(const char* name, DWORD* value) {
    return retrieveOrStoreNumber(m_file, m_usable, 'D', 0xFFFFFFFFul, name, value);
}

BOOL PerCIS::StoreWord(const char* name, WORD value) {
    return storeValue(m_file, m_usable, 'W', name, std::to_string(value));
}

BOOL PerCIS::StoreDWord(const char* name, DWORD value) {
    return storeValue(m_file, m_usable, 'D', name, std::to_string(value));
}

BOOL PerCIS::StoreStr(const char* name, const char* value) {
    if (!value)
        return FALSE;
    return storeValue(m_file, m_usable, 'S', name, value);
}

BOOL PerCIS::RetrieveStr(const char* name, char* buffer, DWORD size) {
    if (!buffer || size == 0)
        return FALSE;
    buffer[0] = 0;
    if (!m_usable || !name || !*name)
        return FALSE;
    StoreLock lock(m_file);
    auto entries = readEntries(m_file);
    Entry* e = findEntry(entries, name);
    if (!e || e->kind != 'S')
        return FALSE;
    CSiStrncpy(buffer, e->value.c_str(), size);
    return TRUE;
}

namespace {

std::filesystem::path toolboxStoreFile() {
    std::string user = kv::platform::HostConfig::userName();
    std::string safe;
    for (char c : user)
        safe += (c == '/' || c == '\\' || c == 0 || (c == '.' && safe.empty())) ? '_' : c;
    if (safe.empty())
        safe = "_";
    return kv::platform::stateRoot() / "kvcommon" / "toolbox" / (safe + ".settings");
}

}  // namespace

PerToolbox::PerToolbox(LONG* error) : PerCIS(toolboxStoreFile(), error) {}
