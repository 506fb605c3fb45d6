/*
 * Turns a fixture's text into the typed values a simulated printer answers with, and converts
 * identifiers, integers and bytes between text and PML form. Load goes line by line: the first
 * word picks the device ID, a standard object or a PML object, and the conversion helpers build
 * the value. PML objects end in a map keyed by identifier bytes, standard ones in a map keyed by
 * OID text, where the two Find methods look them up. The first line that fails ends the load with
 * its number in the error.
 */
#include "tools/pmlsim/PmlFixture.h"

#include "toolbox/bus/pml/PMLElement.h"
#include "toolbox/bus/pml/PMLTypes.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::string DottedOf(const std::vector<uint8_t>& identifier)
{
    std::string text;
    for (size_t i = 0; i < identifier.size(); ++i) {
        if (i) text += '.';
        text += std::to_string(identifier[i]);
    }
    return text;
}

std::vector<uint8_t> IdentifierOf(const std::string& dotted)
{
    std::vector<uint8_t> identifier;
    std::istringstream in(dotted);
    std::string part;
    while (std::getline(in, part, '.')) {
        // Three digits at most keep std::stoi within range. 1..4 is refused here for its empty
        // part, while 1.4.300 passes and is refused by the test against 255; either way the whole
        // result is empty.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return {};
        int value = std::stoi(part);
        if (value > 255) return {};
        identifier.push_back(static_cast<uint8_t>(value));
    }
    return identifier;
}

std::vector<uint8_t> PmlIntegerBytes(int64_t value, bool isSigned)
{
    std::vector<uint8_t> bytes(8);
    uint8_t* out = bytes.data();
    // Eight bytes hold the widest int64_t. PutPMLInteger moves out past what it wrote and the
    // vector is cut to that: 200 takes one byte unsigned and two signed.
    if (!PutPMLInteger(value, isSigned, out, bytes.data() + bytes.size())) return {};
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
}

std::string HexOf(const uint8_t* bytes, size_t length)
{
    std::string text;
    // Room for a blank, two digits and the closing zero.
    char pair[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

std::vector<uint8_t> BytesOfHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream hex(text);
    std::string pair;
    while (hex >> pair)
        bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

std::optional<PmlFixture> PmlFixture::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    PmlFixture fixture;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The cut comes before the fields are read, so a # ends a value too, even inside a text or
        // the device ID.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string object, type;
        if (!(fields >> object)) continue;
        std::string rest;
        std::getline(fields >> std::ws, rest);
        if (object == "deviceid") {
            fixture.m_deviceId = rest;
            continue;
        }
        if (object == "snmp") {
            std::istringstream standardFields(rest);
            std::string oid, kind, value;
            standardFields >> oid >> kind;
            std::getline(standardFields >> std::ws, value);
            while (!value.empty() && value.back() == '\r')
                value.pop_back();
            const bool dotted = !oid.empty() && oid.find_first_not_of("0123456789.") == std::string::npos;
            const bool integer = kind == "integer" && !value.empty() &&
                value.find_first_not_of("-0123456789") == std::string::npos && value.size() < 12;
            if (!dotted || (!integer && kind != "string")) {
                error = path + ":" + std::to_string(number) + ": not an snmp line";
                return std::nullopt;
            }
            // Keys carry a leading dot whichever way the line writes the OID, since FindStandard
            // compares the exact string.
            fixture.m_standard[oid.front() == '.' ? oid : "." + oid] = StandardValue {kind == "string", value};
            continue;
        }
        std::istringstream valueFields(rest);
        valueFields >> type;
        std::string value;
        std::getline(valueFields >> std::ws, value);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
            value.pop_back();
        std::vector<uint8_t> identifier = IdentifierOf(object);
        PmlValue parsed;
        // Numbers and hex pairs that do not convert throw. That and an unknown type both clear the
        // identifier, so one test below refuses the line along with a bad OBJECT.
        try {
            if (type == "enum" || type == "int" || type == "bitset") {
                parsed.type = type == "enum" ? ePMLType_Enumeration
                    : type == "int"          ? ePMLType_SignedInteger
                                             : ePMLType_BitSet;
                parsed.bytes = PmlIntegerBytes(std::stoll(value), parsed.type == ePMLType_SignedInteger);
            } else if (type == "text") {
                parsed.type = ePMLType_Text;
                parsed.bytes.assign(std::begin(kPMLSymbolSet), std::end(kPMLSymbolSet));
                parsed.bytes.insert(parsed.bytes.end(), value.begin(), value.end());
            } else if (type == "binary") {
                parsed.type = ePMLType_Binary;
                parsed.bytes = BytesOfHex(value);
            } else {
                identifier.clear();
            }
        } catch (...) {
            identifier.clear();
        }
        if (identifier.empty()) {
            error = path + ":" + std::to_string(number) + ": not an object line";
            return std::nullopt;
        }
        // A later line for the same object replaces the earlier one.
        fixture.m_values[identifier] = std::move(parsed);
    }
    return fixture;
}

const StandardValue* PmlFixture::FindStandard(const std::string& oid) const
{
    auto it = m_standard.find(oid);
    return it == m_standard.end() ? nullptr : &it->second;
}

const PmlValue* PmlFixture::Find(const std::vector<uint8_t>& identifier) const
{
    auto it = m_values.find(identifier);
    return it == m_values.end() ? nullptr : &it->second;
}
