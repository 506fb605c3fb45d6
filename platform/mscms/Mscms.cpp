/*
 * Implements colour profile calls of the Windows mscms library over a folder of profile files,
 * using lcms2 to check and create profiles. The exported functions first refuse remote machines,
 * then go through colorFolder, which creates the folder and its sRGB profile on demand. Installing
 * copies a checked profile into that folder. Associations live in an INI file in the same folder,
 * with a section per device and a key per profile, so a profile must be installed before it can be
 * associated. Failures return FALSE with the reason in the last error.
 */
#include "platform/mscms/Mscms.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/ini/Profile.h"
#include "platform/spooler/Winspool.h"

#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// 16u << 20 is 16777216 bytes, which also keeps the size well within the 32-bit count that lcms2
// takes.
constexpr size_t kMaxProfileBytes = 16u << 20;

// Null and the empty string mean this machine. Any other name is refused, the host's own included.
bool localMachine(const char* machineName)
{
    if (machineName && *machineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// Whether lcms2 takes the bytes as a profile.
bool isProfile(const std::string& bytes)
{
    // Opened purely as a test; the handle is closed again at once and the bytes stay with the
    // caller.
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile) return false;
    cmsCloseProfile(profile);
    return true;
}

std::string srgbProfileBytes()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile) return {};
    cmsUInt32Number size = 0;
    std::string bytes;
    // The first call, with no buffer, reports the size needed and the second fills the buffer. An
    // empty result means failure, and colorFolder treats it so.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

// The colour folder, made with its sRGB profile when missing.
std::optional<std::filesystem::path> colorFolder()
{
    std::filesystem::path folder = kv::platform::HostConfig::systemDirectory() / "spool" / "drivers" / "color";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This test decides, not the error from create_directories, which is overwritten here.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    std::filesystem::path srgb = folder / kSrgbProfileName;
    // An existing file is left untouched. If it is missing and cannot be written, the folder
    // counts as unavailable, so callers do not get a folder without its sRGB profile.
    if (!kv::platform::pathExists(srgb)) {
        std::string bytes = srgbProfileBytes();
        if (bytes.empty() || !kv::platform::replaceFile(srgb, bytes)) return std::nullopt;
    }
    return folder;
}

// A profile's file name: the last part of a Windows-form name or a path.
std::string profileFileName(const char* profileName)
{
    std::string_view name(profileName);
    size_t cut = name.find_last_of("\\/");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    // "C:\x\a.icm" gives "a.icm", while "x/" leaves nothing. The dot names are refused because
    // joined to the colour folder they would name a directory instead of a profile in it.
    if (name.empty() || name == "." || name == "..") return {};
    return std::string(name);
}

// The association file and the installed profile's file name; false (with the
// reason set) when either is missing.
bool associationOf(const char* profileName, const char* deviceName, std::string& file, std::string& profile)
{
    // The device name becomes a section name in the association file, so it may not be empty.
    if (!profileName || !deviceName || !*deviceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto folder = colorFolder();
    if (!folder) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    profile = profileFileName(profileName);
    // Just the file name counts: a profile given with another directory is still looked up in the
    // colour folder.
    if (profile.empty() || !kv::platform::pathExists(*folder / profile)) {
        SetLastError(ERROR_PROFILE_NOT_FOUND);
        return false;
    }
    file = (*folder / kColorAssociationsFile).string();
    return true;
}

// Whether the spooler knows a printer by that name.
bool isPrinter(const char* deviceName)
{
    HANDLE printer = nullptr;
    // Whatever reason OpenPrinterA gave is replaced by ERROR_INVALID_PRINTER_NAME. The printer is
    // opened only to see that it exists and is closed straight away.
    if (!deviceName || !*deviceName || !OpenPrinterA(const_cast<LPSTR>(deviceName), &printer, nullptr)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    ClosePrinter(printer);
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL GetColorDirectoryA(const char* machineName, char* buffer, DWORD* size)
{
    if (!localMachine(machineName)) return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto folder = colorFolder();
    if (!folder) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string text = folder->string();
    // Counts the terminator: a path of 20 characters needs 21 bytes.
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    // A null buffer is the way to ask for the size: the call fails with ERROR_INSUFFICIENT_BUFFER,
    // but size then holds the bytes needed for a second call.
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL InstallColorProfileA(const char* machineName, const char* profileName)
{
    if (!localMachine(machineName)) return FALSE;
    auto folder = colorFolder();
    std::string name = profileName ? profileFileName(profileName) : std::string();
    auto source = profileName ? kv::platform::hostPathOf(std::string_view(profileName)) : std::nullopt;
    // A null name, a name without a file part, a path that cannot be mapped to the host and an
    // unavailable folder share one error code.
    if (!folder || name.empty() || !source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool missing = false;
    std::optional<std::string> bytes = kv::platform::readWholeFile(*source, kMaxProfileBytes, &missing);
    if (!bytes) {
        SetLastError(missing ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PROFILE);
        return FALSE;
    }
    // Checked before the target is touched, so a file lcms2 rejects does not replace an installed
    // profile of the same name.
    if (!isProfile(*bytes)) {
        SetLastError(ERROR_INVALID_PROFILE);
        return FALSE;
    }
    std::filesystem::path target = *folder / name;
    std::error_code error;
    // Installing a profile from the colour folder itself, or through a link to it, is already
    // done. When the target does not exist yet, equivalent answers false and the copy goes ahead.
    if (std::filesystem::equivalent(*source, target, error)) return TRUE;
    if (!kv::platform::replaceFile(target, *bytes)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

__attribute__((visibility("default"))) BOOL AssociateColorProfileWithDeviceA(
    const char* machineName, const char* profileName, const char* deviceName)
{
    if (!localMachine(machineName)) return FALSE;
    std::string file, profile;
    // The profile is checked before the printer, so when both are unknown the caller sees
    // ERROR_PROFILE_NOT_FOUND. Associating the same pair again rewrites the same key.
    if (!associationOf(profileName, deviceName, file, profile) || !isPrinter(deviceName)) return FALSE;
    return WritePrivateProfileStringA(deviceName, profile.c_str(), "1", file.c_str());
}

__attribute__((visibility("default"))) BOOL DisassociateColorProfileFromDeviceA(
    const char* machineName, const char* profileName, const char* deviceName)
{
    if (!localMachine(machineName)) return FALSE;
    std::string file, profile;
    // The printer is not looked up here, so an association can still be removed after its printer
    // is gone.
    if (!associationOf(profileName, deviceName, file, profile)) return FALSE;
    char value[8] = {};
    // Only whether a value exists matters, so a small buffer will do; a missing key yields the
    // empty default and is reported as not found.
    GetPrivateProfileStringA(deviceName, profile.c_str(), "", value, sizeof value, file.c_str());
    if (!*value) {
        SetLastError(ERROR_PROFILE_NOT_FOUND);
        return FALSE;
    }
    // A null value deletes the key, leaving the device's other profiles in place.
    return WritePrivateProfileStringA(deviceName, profile.c_str(), nullptr, file.c_str());
}
}
