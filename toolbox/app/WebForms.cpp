/*
 * Builds the two web pages that the toolbox posts through a form, and collects the driver and
 * system facts for them. The installed driver list walks the spooler's registry key, keeps the
 * names that the capability data knows and asks GetDriverVersion about each. The update page takes
 * its pairs from the caller, adds the system's text and is opened at once; the report page is
 * written from printer records and its path handed back. Each report value travels with a WebCrc16
 * check value in a second field. Missing keys, files or records give empty text or leave a field
 * out.
 */
#include "toolbox/app/WebForms.h"

#include "platform/files/InputFile.h"
#include "platform/files/PathMapping.h"
#include "platform/files/PpdVersion.h"
#include "platform/files/SystemInfo.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/registry/Registry.h"
#include "platform/resources/VersionInfo.h"
#include "platform/shell/FormPage.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/QueryRecordLayout.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/ServiceProcedures.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr size_t kDriverListChars = 257;  // a buffer of 258 characters
constexpr size_t kVersionChars = 259;
constexpr size_t kSlotChars = 259;
constexpr size_t kSlots = 5;
constexpr uint32_t kActionChars = 100;
// 4 << 20 is 4194304 bytes, the limit given when a driver's description file is read.
constexpr size_t kDescriptionLimit = 4 << 20;

const char* const kDriversNT =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";
const char* const kDrivers9x = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers";

bool ntFamily()
{
    OSVERSIONINFOA version {};
    // GetVersionExA fails unless the structure's size is set first. A failure counts as not NT and
    // selects the Windows 9x key and folder.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// A file of the printer-driver folder, by the base name a driver key holds.
std::optional<std::filesystem::path> driverFile(const std::string& name)
{
    // Only what follows the last separator or colon is joined to the driver folder: "C:\x\A.PPD"
    // becomes "A.PPD".
    size_t cut = name.find_last_of("\\/:");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // A value that ends in a separator leaves an empty name, which like the dot names would stand
    // for a folder and not a file.
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    return kv::platform::hostPathOf(
        std::string(ntFamily() ? "%SystemRoot%\\System32\\spool\\drivers\\W32x86\\2\\" : "%SystemRoot%\\System\\") +
        base);
}

std::string readValue(HKEY key, const char* name)
{
    char value[MAX_PATH] = {};
    // One byte is held back so that the zeroed buffer keeps a terminator. A value of more than 259
    // bytes makes the query fail and reads as empty.
    DWORD size = sizeof value - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) != ERROR_SUCCESS) return {};
    return std::string(value, strnlen(value, sizeof value));
}

bool endsWithPpd(const std::string& name)
{
    // The last three letters must be all upper or all lower case: "A.PPD" and "a.ppd" match,
    // "a.Ppd" does not.
    return name.size() >= 3 &&
        (name.compare(name.size() - 3, 3, "PPD") == 0 || name.compare(name.size() - 3, 3, "ppd") == 0);
}

std::string productVersion(const std::string& file)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (!size) return {};
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data())) return {};
    void* translation = nullptr;
    UINT length = 0;
    // The block's strings are filed by language and code page, two 16-bit words, so fewer than 4
    // bytes cannot name a table. Only the first pair is tried.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4) return {};
    auto* pair = static_cast<const uint16_t*>(translation);
    char query[64];
    // The language goes in the high half: the words 0x0409 and 0x04E4 give
    // "\StringFileInfo\040904E4\ProductVersion".
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%08X\\ProductVersion",
        (static_cast<unsigned>(pair[0]) << 16) | pair[1]);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query, &text, &length) || !text) return {};
    // The text found lies inside block, so it is copied before the block goes out of scope.
    std::string version(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), length));
    return version.substr(0, kVersionChars);
}

// Text in upper case, for the check value.
std::string upper(std::string text)
{
    // Only the ASCII letters change, whatever the locale, so a value's check does not depend on
    // the system's settings.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void addChecked(kv::platform::FormPage& page, const char* name, const char* check, const std::string& value)
{
    char hex[8];
    // The check has no leading zeros and at most four digits. It is taken from the value as given,
    // before the page does anything with it.
    std::snprintf(hex, sizeof hex, "%x", WebCrc16(value.data(), value.size()));
    page.AddField(name, value);
    page.AddField(check, hex);
}

std::string firstRealName()
{
    CISStringList names;
    // The list counts from 1, so this is its first name.
    if (GetAllSupportedRealnames(&names) <= 0 || !names.Find(1)) return {};
    return names.Find(1);
}

}  // namespace

uint16_t WebCrc16(const char* text, size_t length)
{
    // A null text counts as empty whatever length says. Folding the case first makes "a" and "A"
    // both give 0x30C0.
    std::string value = upper(std::string(text ? text : "", text ? length : 0));
    uint16_t crc = 0;
    for (unsigned char byte : value) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    // Empty text leaves the sum at 0 and so yields 0xFFFF; a result of 0 never leaves this
    // function.
    return crc ? crc : 0xFFFF;
}

std::string GetDriverVersion(const std::string& driverKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, driverKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::string dataFile = readValue(key, "Data File"), driverName = readValue(key, "Driver");
    RegCloseKey(key);
    // The data file decides the source: a PPD is read for its own version, while any other data
    // file turns to the version resource of the driver module.
    if (endsWithPpd(dataFile)) {
        auto path = driverFile(dataFile);
        if (!path) return {};
        kv::platform::InputBytes text = kv::platform::readInputFile(*path, kDescriptionLimit);
        return text ? kv::platform::PpdFileVersion(text.bytes, kVersionChars) : std::string();
    }
    auto path = driverFile(driverName);
    return path ? productVersion(path->string()) : std::string();
}

std::string GetInstalledDriverList()
{
    const char* drivers = ntFamily() ? kDriversNT : kDrivers9x;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, drivers, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    CISStringList realNames;
    GetAllSupportedRealnames(&realNames);
    std::string list;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // RegEnumKeyExA overwrites the length with that of the name found, so it is set again for
        // each subkey.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        bool known = false;
        for (uint32_t at = 1; at <= realNames.Count() && !known; ++at)
            known = realNames.Find(at) && std::string(realNames.Find(at)) == name;
        if (!known) continue;
        // A driver without a readable version still gets its entry, as in "Quill:,".
        list += std::string(name) + ":" + GetDriverVersion(std::string(drivers) + "\\" + name) + ",";
    }
    RegCloseKey(key);
    // The cut counts characters, not entries, so a long list can end in the middle of one.
    return list.substr(0, kDriverListChars);
}

std::string GetOsText()
{
    OSVERSIONINFOA version {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return {};
    return kv::svc::OsFormText(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

void WriteDriverUpdateForm(const std::string& pairs)
{
    std::string action = CapabilityString(firstRealName(), eCapItem_DriverUpdateUrl, kActionChars);
    kv::platform::FormPage page("updatedriver", action, kv::platform::eFormStyle_DriverUpdate);
    std::vector<std::string> slots = kv::platform::SplitFormPairs(pairs, kSlots, kSlotChars);
    // There are five slots and the last is kept for the system's text, so at most four of the
    // caller's pairs reach the page. With three pairs, slot 3 stays empty and is skipped below.
    slots.resize(kSlots);
    slots[kSlots - 1] = GetOsText();
    for (const std::string& slot : slots)
        if (!slot.empty()) page.AddPair(slot);
    std::string path;
    if (page.Write(&path)) ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

int WriteWebAnalyzeForm(const status_records::HardwareInfo* identity, const DeviceIdRecord* deviceId,
    const NvramRecord* nvram, const PrinterPortInfo* entry, const PageCountRecord* pageCount, std::string* path)
{
    std::string action = CapabilityString(firstRealName(), eCapItem_UsageReportUrl, kActionChars);
    kv::platform::FormPage page("webanalyze", action, kv::platform::eFormStyle_Report);
    std::string model = identity ? status_records::PrintModel(*identity) : std::string();
    // The length is bounded by the field's size, so a name that fills RealName without a
    // terminator is still read correctly.
    if (model.empty() && entry) model = std::string(entry->RealName, strnlen(entry->RealName, sizeof entry->RealName));
    const std::string language = LoadToolboxString(1592, 80), version = LoadToolboxString(1593, 20);
    const struct {
        const char *name, *check;
        std::string value;
        bool always;
    } fields[] = {
        {"printer_model", "pid", model, false},
        {"bod", "bid", identity ? status_records::BoardId(*identity) : "", false},
        {"serial_no.", "sid", identity ? status_records::SerialNumber(*identity) : "", false},
        {"total_pages", "tid", pageCount ? std::to_string(status_records::PageCount(*pageCount)) : "",
            pageCount != nullptr},
        {"firmwareversion.", "fid", identity ? status_records::FirmwareVersion(*identity) : "", false},
        {"language", "lid", language, false},
        {"device_id", "did", deviceId ? status_records::DeviceId(*deviceId) : "", false},
        {"ver_toolbox", "vid", version, false},
    };
    for (const auto& field : fields)
        if (field.always || !field.value.empty()) addChecked(page, field.name, field.check, field.value);
    if (nvram) {
        // Both blocks, one after the other.
        using namespace query_layout::NvramBlocks;
        std::string dump;
        // One loop runs from the start of the first block to the end of the second, which relies
        // on their order in the record; bytes between them would be dumped too.
        for (size_t at = FirstBlock.offset; at < SecondBlock.offset + SecondBlock.size; ++at) {
            // Two digits, a space and the terminator fill the buffer exactly: the byte 10 becomes
            // "0a ".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", (*nvram)[at]);
            dump += hex;
        }
        char check[8];
        // The check covers the whole dump, spaces included, before it is split. That is why
        // addChecked, which adds one plain field, is not used here.
        std::snprintf(check, sizeof check, "%x", WebCrc16(dump.data(), dump.size()));
        page.AddSplitField("nvram", dump);
        page.AddField("nid", check);
    }
    std::string written;
    if (!page.Write(&written)) return 0;
    // The caller's path is set only on success and keeps its old value when the page cannot be
    // written.
    if (path) *path = written;
    return 1;
}
