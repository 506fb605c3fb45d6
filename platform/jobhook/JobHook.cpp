// KVJOBHOOK32: the stand-in job-hook library, as the printer interface
// library loads it from the driver directory. It keeps no job state: each
// call is appended to the journal (JobHookJournal.h) and answered. A begin
// answers the job handle 0x4B530000 plus the journal's line count, never 0.
//
// The build makes variants for the cases a real library may present:
// KV_JOBHOOK_NO_BEGIN_EX leaves out "ksBeginJobEx", KV_JOBHOOK_NO_END_JOB
// leaves out "ksEndJob", KV_JOBHOOK_BEGIN_FAILS answers every begin with 0.
#include "platform/jobhook/JobHookJournal.h"
#include "platform/text/TextConversion.h"
#include "platform/win/WinTypes.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr DWORD kJobHandleBase = 0x4B530000;
constexpr size_t kJobRecordSize = 32;
constexpr size_t kPageRecordSize = 16;

std::string hookText(const char16_t* text) { return text ? kv::platform::utf16ToUtf8(text) : std::string("(null)"); }

std::string hookHex(const BYTE* bytes, size_t size)
{
    if (bytes == nullptr) return "(null)";
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Appends the line; the number of lines the journal then holds.
DWORD hookJournal(const std::string& line)
{
    try {
        const auto path = kv::platform::statePath("jobhook/journal.txt");
        {
            std::ofstream out(path, std::ios::app);
            out << line << '\n';
        }
        return static_cast<DWORD>(kv::platform::jobHookJournal().size());
    } catch (...) {
        return 0;
    }
}

DWORD hookBegin(const std::string& line)
{
    const DWORD lines = hookJournal(line);
#ifdef KV_JOBHOOK_BEGIN_FAILS
    (void)lines;
    return 0;
#else
    return kJobHandleBase + lines;
#endif
}

}  // namespace

extern "C" {

#ifndef KV_JOBHOOK_NO_BEGIN_EX
__attribute__((visibility("default"))) DWORD ksBeginJobEx(const char16_t* application, const char16_t* document,
    const char16_t* printer, const char16_t* output, const char16_t* secondOutput, const BYTE* record)
{
    return hookBegin("ksBeginJobEx\t" + hookText(application) + "\t" + hookText(document) + "\t" + hookText(printer) +
        "\t" + hookText(output) + "\t" + hookText(secondOutput) + "\t" + hookHex(record, kJobRecordSize));
}
#endif

__attribute__((visibility("default"))) DWORD ksBeginJob(
    const char16_t* document, const char16_t* output, const char16_t* secondOutput, const BYTE* record)
{
    return hookBegin("ksBeginJob\t" + hookText(document) + "\t" + hookText(output) + "\t" + hookText(secondOutput) +
        "\t" + hookHex(record, kJobRecordSize));
}

__attribute__((visibility("default"))) DWORD ksEndPage(DWORD job, const BYTE* record)
{
    (void)hookJournal("ksEndPage\t" + std::to_string(job) + "\t" + hookHex(record, kPageRecordSize));
    return 1;
}

#ifndef KV_JOBHOOK_NO_END_JOB
__attribute__((visibility("default"))) DWORD ksEndJob(DWORD job, DWORD aborted)
{
    (void)hookJournal("ksEndJob\t" + std::to_string(job) + "\t" + std::to_string(aborted));
    return 1;
}
#endif

}  // extern "C"
