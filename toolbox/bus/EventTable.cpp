/*
 * Reads a printer's event table from the capability data as raw bytes and decodes it row by row,
 * first asking for the size and then for the contents.
 */
#include "toolbox/bus/EventTable.h"

#include "platform/bytes/ByteReader.h"
#include "toolbox/services/CapabilityFunctions.h"

int LoadEventInfoTable(const char* realName, EventInfo* buffer, uint32_t* size)
{
    if (!size) return 0;
    uint32_t tableSize = 0;
    LoadEventTableFromSPC(realName, nullptr, &tableSize);
    if (tableSize == 0 || tableSize % sizeof(EventInfo) != 0) return 0;
    // The capacity is saved before *size is overwritten, so a buffer offered with 40 bytes for
    // three rows gets 0 but learns that 60 are needed.
    const uint32_t capacity = *size;
    *size = tableSize;
    if (!buffer || capacity < tableSize) return 0;
    std::vector<uint8_t> bytes(tableSize);
    if (!LoadEventTableFromSPC(realName, bytes.data(), &tableSize) || tableSize != bytes.size()) return 0;
    kv::platform::ByteReader in(bytes);
    for (uint32_t row = 0; row < tableSize / sizeof(EventInfo); ++row)
        if (!ReadRecord(in, buffer[row])) return 0;
    return 1;
}

std::vector<EventInfo> EventTableOf(const char* realName)
{
    uint32_t size = 0;
    LoadEventInfoTable(realName, nullptr, &size);
    std::vector<EventInfo> table(size / sizeof(EventInfo));
    if (table.empty() || !LoadEventInfoTable(realName, table.data(), &size)) return {};
    return table;
}
