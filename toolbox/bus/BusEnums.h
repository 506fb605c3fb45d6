#pragma once
#include <cstdint>

// The 32-bit enumerations that cross the bus interface.

enum EnumPortType : uint32_t {
    ePort_LocalLPT = 0,  // parallel port (also a "DOT4_" port before Windows 2000)
    ePort_LocalCOM = 1,
    ePort_LocalUSB = 2,
    ePort_FILE = 3,
    ePort_SNMP = 4,     // network port reached over SNMP
    ePort_LShared = 5,  // printer shared by another machine
    ePort_LocalIR = 6,
    ePort_Dot4 = 7,  // IEEE 1284.4 port on Windows 2000 and later
};

// Results of Bus::Connect.
enum ConnectResult : uint32_t {
    CONNECT_FAIL = 0,
    CONNECT_OK = 1,
    CONNECT_OK_DIFFERENT_MODEL = 2,
    CONNECT_FAIL_UNSUPPORTED_MODEL = 3,
    CONNECT_FAIL_DISCOVER_PORT = 4,
    CONNECT_FAIL_DISCOVER_MODEL = 5,
    CONNECT_FAIL_DISCOVER_STATUS_MECHANISM = 6,
};

enum StatusMechanism : uint32_t {
    eStatus_None = 0,
    eStatus_VString = 1,
    eStatus_IRString = 2,
    eStatus_LocalPML = 3,
    eStatus_NetworkPML = 4,
    eStatus_RawSNMP = 5,
    eStatus_Remote = 6,
    eStatus_Dot4PML = 7,
};

enum BidiLevel : uint32_t {
    eBidi_Level_None = 0,
    eBidi_Level_Unknown = 1,
    eBidi_Level_Minimal = 2,
    eBidi_Level_Moderate = 3,
    eBidi_Level_Full = 4,
};

enum PrintServerKind : uint32_t {
    ePServer_None = 0,
    ePServer_KVLinkwarde = 1,  // the maker's print servers, answering PML over SNMP
    ePServer_Standard = 2,     // other SNMP printers, raw values
};

enum SnmpAddressType : uint32_t {
    eSnmpAddr_Unknown = 0,
    eSnmpAddr_General = 1,
    eSnmpAddr_TcpIp = 2,
    eSnmpAddr_Ipx = 3,
    eSnmpAddr_Mac = 4,
    eSnmpAddr_HostName = 5,
};
