#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kv::platform {

// The identity and the well-known directories of the simulated Windows host.
// Each value comes, in this order, from the process environment
// (KV_HOST_<NAME>, so two hosts on one machine can differ), from the file
// "host.conf" under the state root (NAME=value lines, at most 64 KiB; a larger
// file is not read), or from a default under the state root. The file is read
// once per process and state root; reload() reads it again. Directories are
// created on first use; the spool and temporary directories are made private
// (0700) when they are created here, and an existing one keeps its mode.
struct HostConfig {
    static constexpr uint32_t kPlatformNT = 2;       // VER_PLATFORM_WIN32_NT
    static constexpr uint32_t kVersion = 0x50000;    // reported as NT 5.0
    static constexpr uint32_t kPlatform9x = 1;       // VER_PLATFORM_WIN32_WINDOWS
    static constexpr uint32_t kVersion9x = 0x4000A;  // Windows 98, 4.10
    static constexpr uint32_t kPlatformWin32s = 0;   // VER_PLATFORM_WIN32s

    // The system the host reports: NT 5.0 unless PLATFORM is "9x" (any case),
    // which makes it Windows 98 for code that takes the 9x branch, or
    // "win32s", the 16-bit system's extension, for code that skips it.
    static uint32_t platformId();
    static uint32_t version();         // major in the high 16 bits, minor in the low
    static std::string servicePack();  // SERVICE_PACK, e.g. "Service Pack 4"; default empty

    static std::string computerName();  // COMPUTERNAME
    static std::string userName();      // USERNAME
    // Whether the user counts as an administrator: ADMINISTRATOR "1" or
    // "yes" (any case) counts, "0" or "no" does not; by default the user
    // does when the effective user is root.
    static bool isAdministrator();
    static std::string ansiCodePage();                // ANSI_CODEPAGE, iconv name, default "WINDOWS-1252"
    static std::string productType();                 // PRODUCT_TYPE, default "WinNT", a workstation
    static std::filesystem::path windowsDirectory();  // WINDOWS_DIR
    static std::filesystem::path systemDirectory();   // SYSTEM_DIR
    static std::filesystem::path driverDirectory();   // DRIVER_DIR
    static std::filesystem::path spoolDirectory();    // SPOOL_DIR
    static std::filesystem::path tempDirectory();     // TEMP_DIR
    // The spool directory, looked for (and made) only the first time this
    // process asks for it by its path: for a caller that makes files in it
    // often and, when one cannot be made for want of the directory (ENOENT),
    // calls forgetDirectory and asks again.
    static std::filesystem::path rememberedSpoolDirectory();
    static void forgetDirectory(const std::filesystem::path& dir);

    // A value by its NAME as above, empty when unset everywhere.
    static std::string value(const std::string& name);
    // A value in milliseconds: one to six decimal digits and nothing else;
    // none when unset or of another form.
    static std::optional<uint32_t> milliseconds(const std::string& name);

    // Forgets the configuration file read so far, so that the next lookup
    // reads it again (after it was changed).
    static void reload();
};

}  // namespace kv::platform
