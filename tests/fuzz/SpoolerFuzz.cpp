/*
 * Parses bytes as spooler state or as a job record, and aborts unless the text written from the
 * result parses again and writes out identically. Input that does not parse is passed over.
 */
#include "tests/fuzz/SpoolerFuzz.h"

#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstdlib>
#include <string_view>

namespace kv::fuzz {

using namespace kv::platform::spooler;

void fuzzSpoolerState(const uint8_t* data, size_t size)
{
    SpoolerState state;
    if (!parseState(std::string_view(reinterpret_cast<const char*>(data), size), state)) return;
    std::string text = serialiseState(state);
    SpoolerState again;
    // Compared with the first written text, not the input, which may spell the same state
    // differently.
    if (!parseState(text, again) || serialiseState(again) != text) std::abort();
}

void fuzzSpoolJob(const uint8_t* data, size_t size)
{
    auto job = parseJobRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!job) return;
    std::string text = jobRecordText(*job);
    auto again = parseJobRecord(text);
    if (!again || jobRecordText(*again) != text) std::abort();
}

}  // namespace kv::fuzz
