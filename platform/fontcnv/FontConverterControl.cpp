#include "platform/fontcnv/FontConverterControl.h"

#include "platform/files/AtomicFile.h"
#include "platform/host/FieldJournal.h"
#include "platform/host/StateRoot.h"

namespace kv::fontcnv {
namespace {

// Both files hold zero-ended fields: the answer's error, name and value; per
// call its path, size, flag and the file's permission bits.
constexpr const char* kAnswerFile = "fontcnv/answer";
constexpr const char* kCallsFile = "fontcnv/calls";
constexpr size_t kLargestJournal = 1u << 20;

uint32_t numberOf(const std::string& text)
{
    // Text that is not one to ten decimal digits counts as 0, so stoull cannot throw here.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<uint32_t>(std::stoull(text));
}

}  // namespace

bool setAnswer(const Answer& answer)
{
    try {
        return kv::platform::replaceFile(kv::platform::statePath(kAnswerFile),
            kv::platform::joinFields({std::to_string(answer.error), answer.fontName, std::to_string(answer.value)}));
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

Answer answer()
{
    const std::vector<std::string> fields = kv::platform::journalFields(kAnswerFile, kLargestJournal);
    // A missing or short answer file gives the default answer: error 0 and an empty name.
    if (fields.size() < 3) return {};
    return {numberOf(fields[0]), fields[1], numberOf(fields[2])};
}

bool recordCall(const Call& call)
{
    return kv::platform::appendFields(kCallsFile,
        {call.path, std::to_string(call.size), std::to_string(call.addPointSize), std::to_string(call.mode)});
}

std::vector<Call> calls()
{
    const std::vector<std::string> fields = kv::platform::journalFields(kCallsFile, kLargestJournal);
    std::vector<Call> out;
    // With nine fields in the journal the loop gives two calls and leaves the ninth field out.
    for (size_t i = 0; i + 3 < fields.size(); i += 4)
        out.push_back({fields[i], numberOf(fields[i + 1]), static_cast<int32_t>(numberOf(fields[i + 2])),
            numberOf(fields[i + 3])});
    return out;
}

}  // namespace kv::fontcnv
