#pragma once
// The colour management library "mscms.dll", loaded by name, over lcms2. Its
// colour folder is "spool/drivers/color" under the system directory; the
// first call that names it writes lcms2's sRGB profile there as
// "sRGB Color Space Profile.icm" when that file is missing. Only the local
// machine is served (a machine name other than null or "" fails with
// ERROR_NOT_SUPPORTED). Associations of profiles with printers are kept in
// the folder's "associations.ini": a section per printer, a key per profile.
#include "platform/win/WinTypes.h"

inline constexpr const char* kSrgbProfileName = "sRGB Color Space Profile.icm";
inline constexpr const char* kColorAssociationsFile = "associations.ini";
inline constexpr LONG ERROR_INVALID_PROFILE = 2011;
inline constexpr LONG ERROR_PROFILE_NOT_FOUND = 2015;

extern "C" {
// The colour folder's host path; *size is the buffer's size in bytes in, the
// size with the NUL out (also when the buffer is too small, which fails with
// ERROR_INSUFFICIENT_BUFFER).
using PFN_GetColorDirectoryA = BOOL (*)(const char* machineName, char* buffer, DWORD* size);
// Copies a profile (Windows form or host path) into the colour folder under
// its file name, after lcms2 has read it: the bytes checked are the bytes
// installed. A profile already in the folder is only checked.
// ERROR_INVALID_PROFILE for a file lcms2 does not take.
using PFN_InstallColorProfileA = BOOL (*)(const char* machineName, const char* profileName);
// The profile is named by its file name or its path; it must be installed.
// The device is a printer of the spooler: any other name fails with
// ERROR_INVALID_PRINTER_NAME and nothing is recorded.
using PFN_AssociateColorProfileWithDeviceA = BOOL (*)(
    const char* machineName, const char* profileName, const char* deviceName);
// ERROR_PROFILE_NOT_FOUND when the two were not associated.
using PFN_DisassociateColorProfileFromDeviceA = BOOL (*)(
    const char* machineName, const char* profileName, const char* deviceName);
}
