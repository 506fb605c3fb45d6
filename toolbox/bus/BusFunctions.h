#pragma once
#include "platform/win/WinTypes.h"
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusRecords.h"

#include <cstdint>

class CSList;

// Plain entry points beside the class: each takes Bus::Instance() and
// forwards, answering 0 when there is no bus or the call fails.
extern "C" {
KVBUS_API uint32_t BusGetTicket(PrinterPortInfo* entry);
KVBUS_API int BusClearTicket(uint32_t ticket);
KVBUS_API uint32_t BusConnect(
    uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port, const char* realName);
KVBUS_API int BusDisconnect(uint32_t ticket);
KVBUS_API int BusStartBusMan();
KVBUS_API int BusStartInterBusMan();
KVBUS_API int BusStartStatusSystem();
KVBUS_API int BusStopStatusSystem();
KVBUS_API int BusAddEvent(uint32_t ticket, uint32_t eventType, const EventRecord* record, uint32_t length);
KVBUS_API int BusDeleteEvent(uint32_t ticket, uint32_t eventType);
KVBUS_API int BusClearEventList(uint32_t ticket);
KVBUS_API int BusRespondToEvent(uint32_t ticket, const EventRecord* record, uint32_t length);
KVBUS_API int BusQueryPrinter(uint32_t ticket, uint16_t queryId, uint32_t parameter, void* result, uint32_t size);
KVBUS_API uint32_t BusEnumPrinterPortList(CSList* list);
KVBUS_API int BusDestroyPrinterPortList(CSList* list);
KVBUS_API int BusEnableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName,
    uint32_t trapClasses, const char* remoteMachine, const char* protocol, const char* share);
// The library entry: attach records the module handle, detach destroys the
// bus and clears the handle; thread attach and detach do nothing. TRUE.
KVBUS_API BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved);
KVBUS_API int BusDisableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName,
    uint32_t trapClasses, const char* remoteMachine, const char* protocol, const char* share);
}
