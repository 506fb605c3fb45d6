/*
 * Gives the bus a plain C interface and ties its lifetime to the loading of the library. Each Bus
 * call is passed through one helper that fetches the single Bus instance and turns a missing bus
 * or an exception into zero, so no exception crosses the C boundary. The load and unload hooks run
 * the library entry, which records the module handle at the start and destroys the bus at the end.
 */
#include "toolbox/bus/BusFunctions.h"

#include "platform/kvcommon/CSList.h"
#include "platform/modules/Modules.h"
#include "toolbox/bus/Bus.h"

namespace {

// R {} is 0 for the integer types used here, which callers read as failure, no ticket or
// CONNECT_FAIL. The lambdas may capture by reference because they run before this function
// returns.
template <typename R, typename F>
R forward(F&& call)
{
    try {
        Bus* bus = Bus::Instance();
        return bus ? call(*bus) : R {};
    } catch (...) {
        return R {};
    }
}

// Loading and unloading the library run its entry.
__attribute__((constructor)) void attachBus()
{
    // The function's own address lies inside this library, so looking it up gives the handle of
    // the library and not of the program that loaded it.
    DllEntryPoint(
        kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&attachBus)), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void detachBus() { DllEntryPoint(Bus::GetInstanceHandle(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace

BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID)
{
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            Bus::SetInstanceHandle(instance);
        } else if (reason == DLL_PROCESS_DETACH) {
            // The order matters: the bus is destroyed while the module handle is still recorded,
            // and only then is the handle cleared.
            Bus::DeleteInstance();
            Bus::SetInstanceHandle(nullptr);
        }
    } catch (...) { }
    // An exception during attach or detach is swallowed, and the answer is TRUE for every reason.
    return TRUE;
}

uint32_t BusGetTicket(PrinterPortInfo* entry)
{
    return forward<uint32_t>([&](Bus& bus) { return bus.GetTicket(entry); });
}

int BusClearTicket(uint32_t ticket)
{
    return forward<int>([&](Bus& bus) { return bus.ClearTicket(ticket); });
}

uint32_t BusConnect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port, const char* realName)
{
    return forward<uint32_t>([&](Bus& bus) { return bus.Connect(ticket, out, printer, port, realName); });
}

int BusDisconnect(uint32_t ticket)
{
    return forward<int>([&](Bus& bus) { return bus.Disconnect(ticket); });
}

int BusStartBusMan()
{
    return forward<int>([](Bus& bus) { return bus.StartBusMan(); });
}

int BusStartInterBusMan()
{
    return forward<int>([](Bus& bus) { return bus.StartInterBusMan(); });
}

int BusStartStatusSystem()
{
    return forward<int>([](Bus& bus) { return bus.StartStatusSystem(); });
}

int BusStopStatusSystem()
{
    return forward<int>([](Bus& bus) { return bus.StopStatusSystem(); });
}

int BusAddEvent(uint32_t ticket, uint32_t eventType, const EventRecord* record, uint32_t length)
{
    return forward<int>([&](Bus& bus) { return bus.AddEvent(ticket, eventType, record, length); });
}

int BusDeleteEvent(uint32_t ticket, uint32_t eventType)
{
    return forward<int>([&](Bus& bus) { return bus.DeleteEvent(ticket, eventType); });
}

int BusClearEventList(uint32_t ticket)
{
    return forward<int>([&](Bus& bus) { return bus.ClearEventList(ticket); });
}

int BusRespondToEvent(uint32_t ticket, const EventRecord* record, uint32_t length)
{
    return forward<int>([&](Bus& bus) { return bus.RespondToEvent(ticket, record, length); });
}

int BusQueryPrinter(uint32_t ticket, uint16_t queryId, uint32_t parameter, void* result, uint32_t size)
{
    return forward<int>([&](Bus& bus) { return bus.QueryPrinter(ticket, queryId, parameter, result, size); });
}

uint32_t BusEnumPrinterPortList(CSList* list)
{
    // A null list is answered without fetching the bus; past this point the list is dereferenced
    // to build the iterator.
    if (!list) return 0;
    return forward<uint32_t>([&](Bus& bus) {
        CSListIterator iterator(*list);
        // Starts at the end because the list may already hold entries; new ones are added to them,
        // and the count answered covers both.
        iterator.Tail();
        return bus.EnumPrinterPortList(*list, iterator);
    });
}

int BusDestroyPrinterPortList(CSList* list)
{
    if (!list) return 0;
    return forward<int>([&](Bus& bus) {
        // The iterator lives only for this call; the caller keeps the CSList object itself, and
        // only its entries are freed.
        CSListIterator iterator(*list);
        return bus.DestroyPrinterPortList(*list, iterator);
    });
}

int BusEnableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
    const char* remoteMachine, const char* protocol, const char* share)
{
    return forward<int>([&](Bus& bus) {
        return bus.EnableTrap(ticket, window, message, eventName, trapClasses, remoteMachine, protocol, share);
    });
}

int BusDisableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
    const char* remoteMachine, const char* protocol, const char* share)
{
    return forward<int>([&](Bus& bus) {
        return bus.DisableTrap(ticket, window, message, eventName, trapClasses, remoteMachine, protocol, share);
    });
}
