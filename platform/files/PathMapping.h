#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace kv::platform {

// Where a file name in Windows form lives on the host. Every place the
// system names a file in Windows form goes through here:
//   "C:\dir\file", "C:dir\file"   -> <root>/drives/c/dir/file
//   "\dir\file"                   -> <root>/drives/c/dir/file (the current drive)
//   "\\.\Name"                    -> <root>/devices/Name
//   "\\server\share\dir\file"     -> <root>/unc/server/share/dir/file
//   "\SystemRoot\...", "%SystemRoot%\..." -> the Windows directory, with
//                                    "System32" right below it the system directory
//   "dir\file"                    -> dir/file, relative to the current directory
//   "/host/path"                  -> unchanged (already a host name)
// Both separators are accepted. An existing file or directory whose name
// differs only in case is used, as Windows would. Refused (empty result):
// an empty name, control characters or any of <>"|?*, a ':' other than a
// drive's, ".." that climbs above the drive, share, device or relative
// start, and device names that are empty, "." or ".." or hold a separator.
// Narrow names are UTF-8, the host's file-name encoding.
std::optional<std::filesystem::path> hostPathOf(std::string_view windowsName);
std::optional<std::filesystem::path> hostPathOf(std::u16string_view windowsName);

}  // namespace kv::platform
