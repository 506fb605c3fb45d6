#pragma once
#include <compare>
#include <cstdint>

// A description of the operating system: a platform code, the version
// (major << 16 | minor) and the build number. Codes: 4 a 32-bit extension of a
// 16-bit system, 5 the 9x family, 6 NT workstation, 7 NT server, 8 kernel
// mode; 0 none.
class GPlatformInfo {
public:
    GPlatformInfo() = default;
    GPlatformInfo(int32_t code, uint32_t version, uint32_t build) : m_code(code), m_version(version), m_build(build) { }
    GPlatformInfo(int32_t code, uint16_t major, uint16_t minor, uint16_t buildHigh, uint16_t buildLow)
        : m_code(code), m_version(uint32_t(major) << 16 | minor), m_build(uint32_t(buildHigh) << 16 | buildLow)
    { }

    // Fills this description from the operating system: its version record,
    // and for NT the machine's product type ("Winnt": workstation, anything
    // else: server). Answers 1, or 0 leaving the description unchanged.
    int detect();

    int32_t code() const { return m_code; }
    uint32_t version() const { return m_version; }
    uint32_t build() const { return m_build; }
    uint16_t majorVersion() const { return static_cast<uint16_t>(m_version >> 16); }
    uint16_t minorVersion() const { return static_cast<uint16_t>(m_version); }
    uint16_t buildHigh() const { return static_cast<uint16_t>(m_build >> 16); }
    uint16_t buildLow() const { return static_cast<uint16_t>(m_build); }
    bool isCode(int32_t code) const { return m_code == code; }

    // 0 none, 1, 2 the 16-bit systems and their extension, 3 the 9x family,
    // 4 the NT family (workstation, server, kernel mode), 5, 6.
    int32_t family() const;
    bool sameFamily(const GPlatformInfo& other) const { return family() == other.family(); }

    // Ordered by code (signed), then version, then build.
    friend auto operator<=>(const GPlatformInfo&, const GPlatformInfo&) = default;

private:
    int32_t m_code = 0;
    uint32_t m_version = 0;
    uint32_t m_build = 0;
};
