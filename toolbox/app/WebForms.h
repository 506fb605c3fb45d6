#pragma once
#include "toolbox/app/StatusRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct PrinterPortInfo;

// The two pages the toolbox lets the user's browser post to the maker's web
// sites: the driver update ("updatedriver": installed driver versions,
// language and operating system) and the usage report ("webanalyze": the
// printer's identity, page count, firmware, a dump of its non-volatile
// memory and a check value per field).

// The records of the usage report's four queries (the identity's is
// HardwareInfo): status_records::kQueryDeviceId, kQueryNvram and
// kQueryPageCount.
using DeviceIdRecord = status_records::DeviceIdInfo;
using NvramRecord = status_records::NvramBlocks;
using PageCountRecord = status_records::PrintEngineInfo;

// The check value of a usage report field: CRC-16/ARC (reflected polynomial
// 0xA001, initial 0, no final XOR) of the text in upper case, 0 made 0xFFFF.
uint16_t WebCrc16(const char* text, size_t length);

// The installed drivers the capability data knows, "name:version," each,
// cut to 257 characters.
std::string GetInstalledDriverList();
// The version of a driver subkey of the spooler's driver key: its PostScript
// description's FileVersion, or its driver file's ProductVersion; empty when
// there is none. At most 259 characters.
std::string GetDriverVersion(const std::string& driverKey);
// "os=..." for the running system.
std::string GetOsText();

// Writes the driver-update page from the pair list ("flag=N;driver=...;
// language=...") and opens it; nothing when the page cannot be made.
void WriteDriverUpdateForm(const std::string& pairs);

// Writes the usage report page; any record may be null, its fields are then
// left out (the model falls back to the entry's real name). 1 with *path the
// page's file, 0 when the page could not be made.
int WriteWebAnalyzeForm(const status_records::HardwareInfo* identity, const DeviceIdRecord* deviceId,
    const NvramRecord* nvram, const PrinterPortInfo* entry, const PageCountRecord* pageCount, std::string* path);
