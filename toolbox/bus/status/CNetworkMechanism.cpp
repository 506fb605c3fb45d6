/*
 * Translates PML object requests into SNMP calls and puts the answer back into the request's
 * payload in the same record form. Execute decodes the payload, turns the identifier into dotted
 * text, performs one get or set, and converts a fetched value to the layout its PML type has in
 * the record. GetDeviceID bypasses the record and reads one fixed object as text. The address,
 * community and address kind are set at construction and do not change afterwards. Where Execute
 * fails before its last step, the payload stays as it was.
 */
#include "toolbox/bus/status/CNetworkMechanism.h"

#include "toolbox/bus/BusEnums.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/pml/CValueCodec.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/status/NetworkPrinter.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kDeviceIdObject = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
constexpr uint32_t kDeviceIdBufferSize = 512;
// A text value keeps two leading bytes where the symbol set would be.
constexpr uint32_t kMaxTextValue = 254;

void copyField(char* out, size_t size, const char* text)
{
    // A null text leaves the field as its initialiser made it, all zeros, which reads as an empty
    // string.
    if (!text) return;
    // One byte is kept for the terminator, so a longer text is cut: the 64-byte community field
    // holds at most 63 characters.
    size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

std::string objectIdText(const PMLObjectRequest& record)
{
    // Identifier parts 1, 3, 6 become "1.3.6". The caller must have checked identifierLength
    // against the array, as Execute does.
    std::string text;
    for (uint32_t i = 0; i < record.identifierLength; ++i) {
        if (i) text += '.';
        text += std::to_string(record.identifier[i]);
    }
    return text;
}

}  // namespace

CNetworkMechanism::CNetworkMechanism(
    const char* portName, const char* community, const char* address, uint32_t addressKind)
    : CStatusMechanism(portName), m_addressKind(addressKind), m_codec(CreateValueCodec(eStatus_NetworkPML))
{
    copyField(m_community, sizeof m_community, community);
    copyField(m_address, sizeof m_address, address);
}

CNetworkMechanism::~CNetworkMechanism() = default;

bool CNetworkMechanism::Execute(CBusRequest& request)
{
    if (!m_codec || request.Payload() == nullptr) return false;
    kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
    PMLObjectRequest record;
    // The command is stored twice and both copies must agree; the identifier length is checked
    // here because objectIdText indexes the array with it.
    if (!GetPMLObjectRequest(reader, record) || record.command != record.commandCopy ||
        record.identifierLength > record.identifier.size())
        return false;
    std::string oid = objectIdText(record);

    if (record.command == ePMLCommand_Get) {
        // The answer goes to a buffer of its own, because record.value is cleared before the
        // converted value is written into it.
        std::vector<char> value(record.value.size(), 0);
        uint32_t length = 0;
        int32_t integer = 0;
        uint32_t kind = 0;
        if (!SnmpGetValue(m_address, m_community, m_addressKind, oid.c_str(), 0, value.data(),
                static_cast<uint32_t>(value.size()), &length, &integer, &kind))
            return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
        record.value.fill(0);
        if (kind == eSnmpValue_Integer) {
            // An integer answer is stored as 4 little-endian bytes whatever type the record asked
            // for: 5 becomes 05 00 00 00, and -1 becomes four FF bytes.
            kv::platform::StoreLittleEndian32(record.value.data(), static_cast<uint32_t>(integer));
            record.valueLength = 4;
        } else if (kind == eSnmpValue_Bytes && record.valueType == ePMLType_BitSet) {
            uint32_t outputLength = 0;
            // The raw bytes run through the codec, which writes the converted bit set straight
            // into record.value; a negative result fails the request.
            if (m_codec->DecodeValue({bytes, length}, ePMLType_BitSet, record.value, outputLength) < 0) return false;
            record.valueLength = static_cast<int32_t>(outputLength);
        } else if ((kind == eSnmpValue_Bytes || kind == eSnmpValue_Text) && record.valueType == ePMLType_Binary) {
            std::memcpy(record.value.data(), bytes, length);
            record.valueLength = static_cast<int32_t>(length);
        } else if (kind == eSnmpValue_Text && record.valueType == ePMLType_Text) {
            // The text starts at offset 2, after two bytes left zero by the fill, and the length
            // counts them: 10 characters give 12, while 300 are cut to 254 and give 256.
            uint32_t kept = length > kMaxTextValue ? kMaxTextValue : length;
            std::memcpy(record.value.data() + 2, bytes, kept);
            record.valueLength = static_cast<int32_t>(kept + 2);
        } else {
            return false;
        }
    } else if (record.command == ePMLCommand_Set) {
        bool integerType = record.valueType == ePMLType_Enumeration || record.valueType == ePMLType_SignedInteger;
        // Only 4-byte enumerations and signed integers can be set; other types are refused before
        // anything is sent to the printer.
        if (!integerType || record.valueLength != 4) return false;
        const uint32_t integer = kv::platform::LoadLittleEndian32(record.value.data());
        if (!SnmpSetValue(m_address, m_community, m_addressKind, oid.c_str(), 0, nullptr, 0,
                static_cast<int32_t>(integer), eSnmpValue_Integer))
            return false;
    } else {
        return false;
    }
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutPMLObjectRequest(record, writer);
    return request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int CNetworkMechanism::GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char*)
{
    if (!buffer || !length || size == 0) return 0;
    *length = 0;
    std::vector<char> value(kDeviceIdBufferSize, 0);
    uint32_t valueLength = 0;
    int32_t integer = 0;
    uint32_t kind = 0;
    // An ID as long as the caller's buffer is refused, not cut, since the terminator needs a byte:
    // 50 characters need a size of at least 51. On failure *length stays 0.
    if (!SnmpGetValue(m_address, m_community, m_addressKind, kDeviceIdObject, 1, value.data(), kDeviceIdBufferSize,
            &valueLength, &integer, &kind) ||
        valueLength == 0 || valueLength >= size)
        return 0;
    std::memcpy(buffer, value.data(), valueLength);
    buffer[valueLength] = 0;
    *length = valueLength;
    return 1;
}
