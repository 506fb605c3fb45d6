#include "platform/fontcnv/FontConverterControl.h"

#include "platform/files/AtomicFile.h"
#include "platform/host/StateRoot.h"

#include <fcntl.h>
#include <unistd.h>

namespace kv::fontcnv {
namespace {

// Both files hold zero-ended fields: the answer's error, name and value; per
// call its path, size and flag.
constexpr const char* kAnswerFile = "fontcnv/answer";
constexpr const char* kCallsFile = "fontcnv/calls";
constexpr size_t kLargestJournal = 1u << 20;

std::vector<std::string> fieldsOf(const std::string& bytes)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(bytes.substr(at, end - at));
    return fields;
}

uint32_t numberOf(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<uint32_t>(std::stoull(text));
}

std::string record(std::initializer_list<std::string> fields)
{
    std::string out;
    for (const std::string& field : fields) {
        out += field;
        out.push_back('\0');
    }
    return out;
}

}  // namespace

bool setAnswer(const Answer& answer)
{
    try {
        return kv::platform::replaceFile(kv::platform::statePath(kAnswerFile),
            record({std::to_string(answer.error), answer.fontName, std::to_string(answer.value)}));
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

Answer answer()
{
    const auto bytes = kv::platform::readWholeFile(kv::platform::stateRoot() / kAnswerFile, kLargestJournal);
    const std::vector<std::string> fields = bytes ? fieldsOf(*bytes) : std::vector<std::string>();
    if (fields.size() < 3) return {};
    return {numberOf(fields[0]), fields[1], numberOf(fields[2])};
}

bool recordCall(const Call& call)
{
    std::filesystem::path journal;
    try {
        journal = kv::platform::statePath(kCallsFile);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    const std::string bytes = record({call.path, std::to_string(call.size), std::to_string(call.addPointSize)});
    const int file = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    ::close(file);
    return written == static_cast<ssize_t>(bytes.size());
}

std::vector<Call> calls()
{
    const auto bytes = kv::platform::readWholeFile(kv::platform::stateRoot() / kCallsFile, kLargestJournal);
    const std::vector<std::string> fields = bytes ? fieldsOf(*bytes) : std::vector<std::string>();
    std::vector<Call> out;
    for (size_t i = 0; i + 2 < fields.size(); i += 3)
        out.push_back({fields[i], numberOf(fields[i + 1]), static_cast<int32_t>(numberOf(fields[i + 2]))});
    return out;
}

}  // namespace kv::fontcnv
