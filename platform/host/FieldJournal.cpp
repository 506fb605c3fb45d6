/*
 * Keeps records as runs of zero-ended fields: appendFields adds one to a file under the state
 * root, and journalFields splits the whole file again. Nothing marks where a record ends, so
 * readers get one flat list.
 */
#include "platform/host/FieldJournal.h"

#include "platform/files/AtomicFile.h"
#include "platform/host/StateRoot.h"

#include <fcntl.h>
#include <unistd.h>

namespace kv::platform {

std::string joinFields(const std::vector<std::string>& fields)
{
    std::string record;
    for (const std::string& field : fields) {
        record += field;
        record.push_back('\0');
    }
    return record;
}

bool appendFields(const std::string& relative, const std::vector<std::string>& fields)
{
    std::filesystem::path journal;
    try {
        journal = statePath(relative);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    const std::string record = joinFields(fields);
    // O_APPEND places the write at the file's current end, so a record does not overwrite what
    // another writer added.
    const int file = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const ssize_t written = ::write(file, record.data(), record.size());
    ::close(file);
    return written == static_cast<ssize_t>(record.size());
}

std::vector<std::string> journalFields(const std::string& relative, size_t largest)
{
    std::vector<std::string> fields;
    const auto bytes = readWholeFile(stateRoot() / relative, largest);
    if (!bytes) return fields;
    size_t at = 0;
    // Two zeros in a row give an empty field: the bytes a, 0, 0, b yield "a" and "".
    for (size_t end; (end = bytes->find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(bytes->substr(at, end - at));
    return fields;
}

}  // namespace kv::platform
