#pragma once
#include "toolbox/bus/BusRecords.h"

#include <cstdint>
#include <vector>

// The event tables of the supported printers, which the capability data keeps
// by real name: 20-byte EventInfo rows, little-endian. The lookup of one event
// type's row in a table is GetEventInfo (BusRecords.h).

// With a null buffer, 0 and *size set to the table's size in bytes; else the
// rows, 1 when *size was large enough for all of them. 0 for a real name
// without a table or a table that is not whole rows.
int LoadEventInfoTable(const char* realName, EventInfo* buffer, uint32_t* size);

// The rows of a real name's event table; empty when it has none.
std::vector<EventInfo> EventTableOf(const char* realName);
