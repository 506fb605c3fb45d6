#pragma once
#include "toolbox/bus/BusApi.h"
#include <cstdint>
#include <string>

// The network printer behind a printer port, and single PML objects of that
// printer over SNMP.

// Address kinds, as FindNetworkPrinter answers them.
enum NetworkAddressKind : uint32_t {
    eAddress_None = 0,
    eAddress_IpxNode = 1,  // hexadecimal node without a network number (reading only)
    eAddress_Ip = 2,
    eAddress_Ipx = 3,  // network and node in hexadecimal, joined by "." or ":"
    eAddress_Mac = 4,  // six pairs of hexadecimal digits joined by ":"
    eAddress_Host = 5,
};

// Value kinds of SnmpGetValue and SnmpSetValue.
enum SnmpValueKind : uint32_t {
    eSnmpValue_Other = 0,
    eSnmpValue_Integer = 1,
    eSnmpValue_Text = 2,
    eSnmpValue_Bytes = 3,
};

inline constexpr size_t kNetworkAddressSize = 256;
inline constexpr size_t kCommunitySize = 64;
inline constexpr size_t kMaxObjectIdText = 64;
inline constexpr uint32_t kMaxSnmpSetValue = 128;

// The communities are the settings SNMP_READ_COMMUNITY (default "marble") and
// SNMP_WRITE_COMMUNITY (default "tangerow") of the host configuration. Port n
// (1 to 3) of a multi-port print server is read with the read community
// followed by "." and n.
std::string SnmpReadCommunity(int serverPort = 0);
std::string SnmpWriteCommunity();

// Fills address (256 bytes) and community (64 bytes) from the port monitors'
// registry keys and answers the address kind; eAddress_None when no monitor
// knows the port. The caller empties both texts first. Port names that hold a
// separator or ".." are refused; a Novell port answers eAddress_None because
// the Novell client is not installed.
KVBUS_API uint32_t FindNetworkPrinter(const char* portName, char* address, char* community);
uint32_t FindNovellPrinterAddress(const char* portName, char* address, char* community);

// Reads one object: objectId is a PML object's dotted identifier (the printer
// prefix and ".0" are added) or, with fullId, a whole identifier. The value,
// zero-terminated, goes to value (capacity bytes); a value that does not fit
// fails. 1 when the GET succeeded.
KVBUS_API int SnmpGetValue(const char* address, const char* community, uint32_t addressKind, const char* objectId,
    int fullId, char* value, uint32_t capacity, uint32_t* length, int32_t* integer, uint32_t* valueKind);

// Writes one object: an integer (kind 1), a text (kind 2, which a PML
// identifier carries behind the symbol-set bytes 0x01 0x15 when it is
// printable ASCII) or bytes (kind 3). Values over 128 bytes are refused.
// 1 when the SET succeeded.
KVBUS_API int SnmpSetValue(const char* address, const char* community, uint32_t addressKind, const char* objectId,
    int fullId, const uint8_t* value, uint32_t length, int32_t integer, uint32_t valueKind);
