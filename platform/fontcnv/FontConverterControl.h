#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The control surface of the font conversion library's stand-in, kept in
// files under the state root so that the module and a test share it.
namespace kv::fontcnv {

// What "PFMToFont" answers: its error number (0 for success), the font name
// it writes on success (empty: the buffer is left as it is) and its output
// value.
struct Answer {
    uint32_t error = 0;
    std::string fontName;
    uint32_t value = 0;
};
[[nodiscard]] bool setAnswer(const Answer& answer);
// The answer set last; the default one when none was set.
Answer answer();

// One call's arguments.
struct Call {
    std::string path;
    uint32_t size = 0;
    int32_t addPointSize = 0;
    // The permission bits of the file the path names when the call came; 0
    // when there was none.
    uint32_t mode = 0;
};
[[nodiscard]] bool recordCall(const Call& call);
// Every call recorded, oldest first; a record cut short ends the list.
std::vector<Call> calls();

}  // namespace kv::fontcnv
