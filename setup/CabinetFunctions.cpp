// Extracting listed files from a cabinet into the printer driver directory.
#include "platform/files/AtomicFile.h"
#include "platform/files/FileCalls.h"
#include "platform/files/PathMapping.h"
#include "platform/ini/Profile.h"
#include "platform/modules/Modules.h"
#include "platform/setupapi/SetupApi.h"
#include "platform/spooler/Winspool.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kv::setup;

namespace {

// Holds the count text and each listed name; the profile call cuts longer values to 99 characters.
constexpr uint32_t kCabinetCountSize = 100;
constexpr int kMaxCabinetFiles = 1000;

// Lives for one pass over the cabinet and reaches the callback as its untyped context pointer.
struct CabinetExtractContext {
    std::string targetDirectory;
    std::string wanted;
};

// A name inside the cabinet or the list: a bare file name only.
bool isSafeCabinetName(const char* name)
{
    return name && *name && !std::strpbrk(name, "\\/:") && !std::strstr(name, "..");
}

// Called back by SetupIterateCabinetA, once for each file in the cabinet. FILEOP_DOIT extracts to
// the path written in FullTargetName, FILEOP_SKIP moves on to the next file, and FILEOP_ABORT ends
// the pass.
UINT extractWanted(void* context, UINT notification, uintptr_t param1, uintptr_t)
{
    if (notification != SPFILENOTIFY_FILEINCABINET) return 0;
    auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
    auto* c = static_cast<CabinetExtractContext*>(context);
    if (!c) return FILEOP_ABORT;
    if (!info || !info->NameInCabinet || !SameName(info->NameInCabinet, c->wanted)) return FILEOP_SKIP;
    if (!isSafeCabinetName(info->NameInCabinet)) return FILEOP_SKIP;
    // The target takes the cabinet's spelling of the name, which may differ in letter case from
    // the list's.
    std::string target = AppendPath(c->targetDirectory, info->NameInCabinet);
    // FullTargetName has room for MAX_PATH characters including the NUL, so 259 is the longest
    // path that fits.
    if (target.size() >= MAX_PATH) return FILEOP_SKIP;
    std::memcpy(info->FullTargetName, target.c_str(), target.size() + 1);
    return FILEOP_DOIT;
}

}  // namespace

// Returns 0 when the driver directory, an argument, the cabinet or setupapi is not to be had.
// Otherwise the result is 1 once the list has been worked through, whatever became of the single
// files.
int32_t ExtractFromCabinet(const char* listFile, const char* section, const char* cabinet)
{
    return Guarded(0, [&]() -> int32_t {
        char directory[MAX_PATH] = {};
        DWORD needed = 0;
        if (!GetPrinterDriverDirectoryA(
                nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed) ||
            !cabinet || GetFileAttributesA(cabinet) == INVALID_FILE_ATTRIBUTES || !listFile || !section)
            return 0;
        HMODULE setupapi = LoadLibraryA("setupapi.dll");
        auto iterate = setupapi
            ? reinterpret_cast<PFN_SetupIterateCabinetA>(GetProcAddress(setupapi, "SetupIterateCabinetA"))
            : nullptr;
        if (!iterate) {
            if (setupapi) FreeLibrary(setupapi);
            return 0;
        }
        // An extraction killed before its rename leaves a temporary as large as
        // the file (up to 256 MiB) beside it, which nothing else removes.
        if (auto folder = kv::platform::hostPathOf(std::string_view(directory)))
            kv::platform::sweepStaleTemporaries(*folder);
        char countText[kCabinetCountSize] = {};
        GetPrivateProfileStringA(section, "count", "", countText, sizeof countText, listFile);
        // A missing, non-numeric or negative count runs no pass at all; 5000 is cut to 1000.
        int count = std::min(std::atoi(countText), kMaxCabinetFiles);
        // Keys count from zero: a count of 2 reads "file0" and "file1". Each accepted name takes
        // its own pass over the cabinet.
        for (int i = 0; i < count; ++i) {
            char wanted[kCabinetCountSize] = {};
            std::string key = "file" + std::to_string(i);
            GetPrivateProfileStringA(section, key.c_str(), "", wanted, sizeof wanted, listFile);
            // A missing key reads as an empty name and is skipped here, so a gap in the numbering
            // does not end the loop.
            if (!isSafeCabinetName(wanted)) continue;
            CabinetExtractContext context {directory, wanted};
            iterate(cabinet, 0, extractWanted, &context);
        }
        FreeLibrary(setupapi);
        return 1;
    });
}
