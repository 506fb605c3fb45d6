// SetupIterateCabinetA over libmspack.
#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/setupapi/SetupApi.h"
#include "platform/text/TextConversion.h"

#include <mspack.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Owns the libmspack decompressor; d is null when it could not be created, which the caller has to
// check.
struct CabDecompressor {
    mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
    ~CabDecompressor()
    {
        if (d) mspack_destroy_cab_decompressor(d);
    }
};

// Owns the opened cabinet but only borrows the decompressor, which must outlive it.
struct OpenCabinet {
    mscab_decompressor* d;
    mscabd_cabinet* cab;
    ~OpenCabinet()
    {
        if (cab) d->close(d, cab);
    }
};

// The name as the ANSI code page spells it (cabinets store ISO-8859-1 or,
// with the flag, UTF-8).
std::string ansiNameOf(const mscabd_file& file)
{
    std::string raw = file.filename ? file.filename : "";
    if (file.attribs & MSCAB_ATTRIB_UTF_NAME) return kv::platform::utf16ToAnsi(kv::platform::utf8ToUtf16(raw));
    std::u16string wide;
    // ISO-8859-1 codes equal the first 256 Unicode code points, so widening is the whole
    // conversion. Going through unsigned char keeps 0xE9 at U+00E9, where a signed char would give
    // U+FFE9.
    for (unsigned char c : raw)
        wide += static_cast<char16_t>(c);
    return kv::platform::utf16ToAnsi(wide);
}

WORD dosDate(const mscabd_file& f)
{
    // DOS dates count years from 1980 in seven bits; earlier years become 0. 15 March 2024 packs
    // as 44 << 9 | 3 << 5 | 15 = 0x586F.
    int year = f.date_y < 1980 ? 0 : f.date_y - 1980;
    return static_cast<WORD>(((year & 0x7F) << 9) | ((f.date_m & 0x0F) << 5) | (f.date_d & 0x1F));
}

WORD dosTime(const mscabd_file& f)
{
    // Seconds are stored in steps of two, so an odd second is rounded down. 13:45:30 packs as 13
    // << 11 | 45 << 5 | 15 = 0x6DAF.
    return static_cast<WORD>(((f.time_h & 0x1F) << 11) | ((f.time_m & 0x3F) << 5) | ((f.time_s / 2) & 0x1F));
}

// Extracts one file to a temporary beside the target, then renames it over
// the target. ERROR_SUCCESS or the reason.
LONG extract(mscab_decompressor* d, mscabd_file* file, const char* targetName)
{
    // The declared size is checked before any file is created.
    if (file->length > kMaxCabinetFileSize) return ERROR_FILE_TOO_LARGE;
    std::optional<std::filesystem::path> target = kv::platform::hostPathOf(std::string_view(targetName));
    if (!target || target->filename().empty()) return ERROR_INVALID_NAME;
    auto temporary = kv::platform::createExclusiveFile(kv::platform::temporaryStem(*target));
    // errno must be read before another call can change it.
    if (!temporary) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    // libmspack opens its output by name, so only the path is kept and the descriptor is closed
    // before extraction.
    std::filesystem::path temporaryPath = temporary->path();
    ::close(temporary->release());
    if (d->extract(d, file, temporaryPath.c_str()) != MSPACK_ERR_OK) {
        ::unlink(temporaryPath.c_str());
        return ERROR_INVALID_DATA;
    }
    std::error_code error;
    // The target is replaced only after a complete extraction; on either failure the temporary is
    // removed and an existing target is left as it was.
    std::filesystem::rename(temporaryPath, *target, error);
    if (error) {
        ::unlink(temporaryPath.c_str());
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL SetupIterateCabinetA(
    LPCSTR cabinetFile, DWORD, PSP_FILE_CALLBACK_A msgHandler, void* context)
{
    if (!cabinetFile || !msgHandler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::filesystem::path> cabinet = kv::platform::hostPathOf(std::string_view(cabinetFile));
    std::error_code error;
    // The error_code overload reports a file system error as false instead of throwing through
    // this C interface.
    if (!cabinet || !std::filesystem::is_regular_file(*cabinet, error)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    CabDecompressor decompressor;
    if (!decompressor.d) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    mscab_decompressor* d = decompressor.d;
    // Declared after the decompressor so that it is destroyed first: the cabinet has to be closed
    // while its decompressor still exists.
    OpenCabinet open {d, d->open(d, cabinet->c_str())};
    if (!open.cab) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    for (mscabd_file* file = open.cab->files; file; file = file->next) {
        std::string name = ansiNameOf(*file);
        FILE_IN_CABINET_INFO_A info {};
        // The name belongs to this pass of the loop, so a callback that wants to keep it must copy
        // it.
        info.NameInCabinet = name.c_str();
        info.FileSize = file->length;
        info.DosDate = dosDate(*file);
        info.DosTime = dosTime(*file);
        // The mask keeps bits 0, 1, 2 and 5, so libmspack's own flags, such as the UTF name flag,
        // do not reach the callback.
        info.DosAttribs = static_cast<WORD>(file->attribs & 0x27);
        UINT answer = msgHandler(context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<uintptr_t>(&info),
            reinterpret_cast<uintptr_t>(cabinetFile));
        if (answer == FILEOP_SKIP) continue;
        // Any answer other than skip or do it ends the iteration. The callback may give its own
        // reason in Win32Error, which starts at 0; files extracted earlier stay in place.
        if (answer != FILEOP_DOIT) {
            SetLastError(info.Win32Error ? info.Win32Error : static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            return FALSE;
        }
        // Guarantees a terminated string even if the callback filled the whole array.
        info.FullTargetName[MAX_PATH - 1] = 0;
        FILEPATHS_A paths {};
        paths.Target = info.FullTargetName;
        paths.Source = cabinetFile;
        // A failed extraction does not stop the loop by itself: the callback sees the error and
        // decides through its answer.
        paths.Win32Error = static_cast<UINT>(extract(d, file, info.FullTargetName));
        UINT result = msgHandler(context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<uintptr_t>(&paths), 0);
        if (result != 0) {
            SetLastError(result);
            return FALSE;
        }
    }
    // Also reached for a cabinet without files, and when the callback answered 0 to failed
    // extractions.
    return TRUE;
}
}
