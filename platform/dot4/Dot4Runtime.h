#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>

// KVDOT4RT: the IEEE 1284.4 (DOT4) runtime, loaded by name ("KVDOT4RT"). Its
// initialisation entry DOT4InitRtlProcs fills a table of 22 entry points; the
// entries below are the ones the status bus calls, by table index. Every
// entry answers 0 for success. A device is the port driver device at the
// path given to the open entry (see platform/ports/PortDevice.h); its one
// service channel carries the bytes of reads and writes, and the device ID
// is read with the port driver's device-ID control.

inline constexpr size_t kDot4EntryCount = 22;

// What the open entry is given; size is sizeof the record.
struct Dot4OpenRecord {
    uint8_t size = sizeof(Dot4OpenRecord);
    uint8_t reserved1[7] = {};
    uint8_t flags = 0xFF;
    uint8_t reserved2[3] = {};
    uint32_t one = 1;
    const char* devicePath = nullptr;
};

enum Dot4Entry : size_t {
    eDot4_OpenDevice = 0,
    eDot4_CloseDevice = 1,
    eDot4_OpenService = 3,
    eDot4_OpenChannel = 6,
    eDot4_CloseChannel = 7,
    eDot4_ReleaseSocket = 8,
    eDot4_Read = 9,
    eDot4_Write = 10,
    eDot4_ReadDeviceId = 11,
};

extern "C" {
using Dot4OpenDevice = int (*)(const Dot4OpenRecord* record, uint32_t* device);
using Dot4CloseDevice = int (*)(uint32_t device);
using Dot4OpenService = int (*)(uint32_t device, int one, const char* serviceName, uint8_t mode, uint32_t* packetSize,
    uint32_t sendSize, uint32_t receiveSize, uint8_t* socket);
using Dot4OpenChannel = int (*)(uint32_t device, uint8_t socket, uint16_t* channel, int zero, uint32_t window,
    uint32_t message, int one, int zero2);
using Dot4CloseChannel = int (*)(uint32_t device, uint16_t channel);
using Dot4ReleaseSocket = int (*)(uint32_t device, uint8_t socket);
// With a null buffer, *count answers the bytes waiting.
using Dot4Read = int (*)(uint32_t device, uint16_t channel, void* buffer, uint32_t length, uint32_t* count, int zero);
using Dot4Write = int (*)(
    uint32_t device, uint16_t channel, const void* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs);
using Dot4ReadDeviceId = int (*)(uint32_t device, char* buffer, uint32_t length, uint32_t* lengthOut, int one);
// Fills size bytes of table (at most kDot4EntryCount pointers).
using Dot4InitRtlProcs = int (*)(void** table, uint32_t size, uint32_t* reserved);
}
