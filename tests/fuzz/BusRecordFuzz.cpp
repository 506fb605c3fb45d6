/*
 * Passes the same bytes to a read and write-back check for each record kind, then cuts them into
 * event records for a list that is drained from its current entry. Each check starts from the
 * beginning of the input and aborts on a mismatch.
 */
#include "tests/fuzz/BusRecordFuzz.h"

#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CEventList.h"
#include "toolbox/bus/CTrapList.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace kv::fuzz {

namespace {

template <typename T>
void readAndRewrite(std::span<const uint8_t> bytes)
{
    T record {};
    kv::platform::ByteReader in(bytes);
    if (!ReadRecord(in, record)) return;
    std::vector<uint8_t> out;
    kv::platform::ByteWriter writer(out);
    WriteRecord(writer, record);
    // Bytes after the record are left unread, so only the consumed prefix has to match.
    size_t consumed = bytes.size() - in.remaining();
    if (out.size() != consumed || std::memcmp(out.data(), bytes.data(), consumed) != 0) std::abort();
}

// Every 296-byte slice that reads as an event record goes into one list.
void feedEventList(std::span<const uint8_t> bytes)
{
    CTrapList traps;
    CEventList events(&traps);
    for (size_t offset = 0; offset + sizeof(EventRecord) <= bytes.size(); offset += sizeof(EventRecord)) {
        auto* record = new EventRecord {};
        kv::platform::ByteReader in(bytes.subspan(offset, sizeof(EventRecord)));
        // The list keeps a record it accepts; one that fails to read or is turned down is still
        // owned here.
        if (!ReadRecord(in, *record) || !events.Add(record)) delete record;
    }
    // The largest value lets the first record pass; after it priorities may repeat but not rise.
    uint32_t previousPriority = 0xFFFFFFFF;
    while (events.Count() > 0) {
        unsigned short before = events.Count();
        EventRecord current;
        events.GetCurrent(&current);
        if (!IsValidEventRecord(&current) || current.Priority > previousPriority) std::abort();
        previousPriority = current.Priority;
        events.Respond(&current);
        // Each response must shrink the list, or this loop might not end.
        if (events.Count() >= before) std::abort();
    }
}

}  // namespace

void fuzzBusRecords(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    readAndRewrite<PrinterPortInfo>(bytes);
    readAndRewrite<DiscoverInfo>(bytes);
    readAndRewrite<EventInfo>(bytes);
    readAndRewrite<EventRecord>(bytes);
    readAndRewrite<JobTime>(bytes);
    readAndRewrite<MachineData>(bytes);
    feedEventList(bytes);
}

}  // namespace kv::fuzz
