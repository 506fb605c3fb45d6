#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The objects a simulated printer answers, read from a fixture file of lines
//   OBJECT TYPE VALUE
// where OBJECT is a PML identifier in dotted decimal, TYPE one of enum, int,
// bitset (a decimal number), text (the characters) or binary (hex pairs), and
// one line
//   deviceid TEXT
// with the IEEE 1284 device ID, and lines
//   snmp OID integer|string VALUE
// for the standard objects (Host Resources, Printer MIB) a network printer
// answers beside them, OID in dotted decimal from the root. Empty lines and
// lines from "#" are skipped.
struct PmlValue {
    uint8_t type = 0;            // PMLValueType
    std::vector<uint8_t> bytes;  // as in a PML value element (texts with the symbol set)
};

// A standard object's value: an integer, or a text.
struct StandardValue {
    bool text = false;
    std::string value;
};

class PmlFixture {
public:
    // Empty with the reason in error when a line does not parse.
    static std::optional<PmlFixture> Load(const std::string& path, std::string& error);

    const PmlValue* Find(const std::vector<uint8_t>& identifier) const;
    void Store(const std::vector<uint8_t>& identifier, PmlValue value) { m_values[identifier] = std::move(value); }
    const std::string& DeviceId() const { return m_deviceId; }
    // The standard object of the OID (with its leading "."), or null.
    const StandardValue* FindStandard(const std::string& oid) const;
    const std::map<std::vector<uint8_t>, PmlValue>& Values() const { return m_values; }

private:
    std::map<std::vector<uint8_t>, PmlValue> m_values;
    std::string m_deviceId;
    std::map<std::string, StandardValue> m_standard;
};

// Dotted decimal of bytes, and back (empty for anything else).
std::string DottedOf(const std::vector<uint8_t>& identifier);
std::vector<uint8_t> IdentifierOf(const std::string& dotted);
// Integers in the shortest big-endian form of PML.
std::vector<uint8_t> PmlIntegerBytes(int64_t value, bool isSigned);
std::string HexOf(const uint8_t* bytes, size_t length);
// Hex pairs separated by blanks; throws std::invalid_argument on others.
std::vector<uint8_t> BytesOfHex(const std::string& text);
