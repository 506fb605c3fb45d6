/*
 * Writes the input to a cabinet file in a fresh folder and has the setup library iterate it with a
 * callback that chooses what to extract. A CabinetRun carries the last accepted target and size
 * from one notice to the next, and the count of extracted files for the final check of the folder.
 */
#include "tests/fuzz/CabinetFuzz.h"

#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/setupapi/SetupApi.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kv::fuzz {

namespace {

constexpr DWORD kMaxExtracted = 1 << 20;

struct CabinetRun {
    std::filesystem::path out;
    std::string lastTarget;
    DWORD lastSize = 0;
    int extracted = 0;
};

UINT cabinetCallback(void* context, UINT notification, uintptr_t param1, uintptr_t)
{
    auto* run = static_cast<CabinetRun*>(context);
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
        std::string name = info->NameInCabinet ? info->NameInCabinet : "";
        // Separators, colons and double dots could lead out of the output folder, so such names
        // are skipped; this also drops a harmless name like "a..b".
        if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos ||
            info->FileSize > kMaxExtracted)
            return FILEOP_SKIP;
        run->lastTarget = (run->out / name).string();
        run->lastSize = info->FileSize;
        // The target is copied with its terminator, so a path of MAX_PATH characters or more is
        // skipped.
        if (run->lastTarget.size() >= MAX_PATH) return FILEOP_SKIP;
        std::memcpy(info->FullTargetName, run->lastTarget.c_str(), run->lastTarget.size() + 1);
        return FILEOP_DOIT;
    }
    if (notification == SPFILENOTIFY_FILEEXTRACTED) {
        auto* paths = reinterpret_cast<FILEPATHS_A*>(param1);
        if (run->lastTarget != paths->Target) std::abort();
        std::error_code error;
        // When the file is missing, file_size returns the largest value instead of throwing, which
        // differs from lastSize and aborts as well.
        if (paths->Win32Error == 0 && std::filesystem::file_size(paths->Target, error) != run->lastSize) std::abort();
        ++run->extracted;
        return 0;
    }
    std::abort();  // no other notice is sent
}

}  // namespace

void fuzzCabinet(const uint8_t* data, size_t size)
{
    static HMODULE library = LoadLibraryA("setupapi.dll");
    static auto iterate =
        library ? reinterpret_cast<PFN_SetupIterateCabinetA>(GetProcAddress(library, "SetupIterateCabinetA")) : nullptr;
    // The lookup happens once per process; without the function nothing would be tested, so this
    // fails loudly.
    if (!iterate) std::abort();
    std::filesystem::path folder = kv::platform::HostConfig::tempDirectory() / "fuzz-cabinet";
    std::error_code error;
    // Leftovers from an earlier run would be counted below.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder / "out", error);
    std::filesystem::path cabinet = folder / "in.cab";
    std::ofstream(cabinet, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CabinetRun run;
    run.out = folder / "out";
    iterate(cabinet.c_str(), 0, cabinetCallback, &run);
    // Only the cabinet and what was extracted into the output folder.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        (void)entry;
        ++entries;
    }
    // The 2 stands for in.cab and the out folder. Fewer entries are fine, as two cabinet members
    // of one name share a file.
    if (entries > 2 + static_cast<size_t>(run.extracted)) std::abort();
    std::filesystem::remove_all(folder, error);
}

}  // namespace kv::fuzz
