#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// The capability record of a printer's real name (item 23 of the services
// library's capability data): twenty 32-bit words, little-endian. The toolbox
// reads the words named here; a record that cannot be read is all zero.
struct CapabilityRecord {
    static constexpr uint32_t kSize = 80;
    static constexpr uint32_t kFeatureStatusOnNetworkOnly = 0x200;  // word 0: printers on local ports are left out
    static constexpr uint32_t kFeatureBusManagerOnly = 0x100;       // word 0: no inter-bus manager
    static constexpr uint32_t kStatusCartridges = 0x1;              // word 13: four cartridges, query 102
    static constexpr uint32_t kStatusSupplyLevels = 0x2;            // word 13: two supply levels, query 137
    static constexpr uint32_t kStatusOnePen = 0x8;                  // word 13: a one-pen printer, query 143

    uint32_t words[20] = {};

    uint32_t FeatureFlags() const { return words[0]; }
    uint32_t PageCount() const { return words[1]; }
    uint32_t PageTemplate(int page) const { return words[2 + page]; }  // pages 0 to 2
    uint32_t PageTitle(int page) const { return words[7 + page]; }
    uint32_t SheetIcon() const { return words[12]; }
    uint32_t StatusFeatures() const { return words[13]; }
    uint32_t PrinterPicture() const { return words[17]; }
    uint32_t HelpTopicBase() const { return words[18]; }
};

// The record of a real name from the services library; all zero when it has
// none.
CapabilityRecord ReadCapabilityRecord(const char* realName);

// The tray icons of a real name (item 24): four frames of the busy
// animation, two of the alert animation and the steady icon; all zero when
// it has none.
struct TrayIconTable {
    static constexpr uint32_t kSize = 28;
    uint32_t ids[7] = {};

    uint16_t BusyFrame(int frame) const { return static_cast<uint16_t>(ids[frame & 3]); }
    uint16_t AlertFrame(int frame) const { return static_cast<uint16_t>(ids[4 + (frame & 1)]); }
    uint16_t Steady() const { return static_cast<uint16_t>(ids[6]); }
};
TrayIconTable ReadTrayIconTable(const char* realName);

// The first real name of the capability data; empty when there is none.
std::string FirstSupportedRealName();
// A string item of a real name's capability data, at most size - 1
// characters; empty when missing.
std::string CapabilityString(const std::string& realName, uint32_t item, uint32_t size);

// A test hook, never a stored setting: the capability data of the services
// library is taken first from the compiled resource file (the test
// capability set), for the bus and the toolbox alike. False when the file is
// not compiled resources.
bool UseTestCapabilities(const std::filesystem::path& file);
