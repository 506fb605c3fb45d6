/*
 * Drives the bus server along two paths: whole exchanges through the RPC routine, and a bare bus
 * record given straight to the request handler. Tickets for a shared and a watched printer are
 * held meanwhile, so requests can find real contexts. Answers are parsed back and checked, and the
 * tickets are released at the end to show that no request kept a context.
 */
#include "tests/fuzz/ItbExchangeFuzz.h"

#include "platform/bytes/ByteReader.h"
#include "platform/rpc/RpcFrames.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/RemoteBusServer.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"
#include "toolbox/bus/remote/ItbRecord.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace kv::fuzz {

namespace {

// The machine the fuzzed requests come from, as the host list names it.
constexpr char kPeer[] = "127.0.0.3";

// Builds a port entry from short literals; strcpy checks no length, so each text must fit its
// field. A host selects the remote name fields, and a null host the local share name.
PrinterPortInfo portEntry(const char* printer, const char* port, const char* share, const char* host)
{
    PrinterPortInfo entry {};
    entry.HeadTag = kPortInfoHeadTag;
    std::strcpy(entry.FriendlyName, printer);
    std::strcpy(entry.RealName, "KV Quillmark Q30/Q80");
    std::strcpy(entry.PortName, port);
    if (host) {
        std::strcpy(entry.RemoteSharedName, share);
        std::strcpy(entry.RemoteHostName, host);
    } else {
        std::strcpy(entry.ShareName, share);
    }
    entry.TailTag = kPortInfoTailTag;
    return entry;
}

void checkAnswered(const RemoteBusRecord& record)
{
    if (record.result > 1 || record.dataSize > RemoteBusRecord::kDataCapacity) std::abort();
    // Only a query may answer with data.
    if (record.kind != eRemoteBus_Query && record.dataSize != 0) std::abort();
}

void exchange(std::span<const uint8_t> input)
{
    std::vector<uint8_t> output(kv::rpc::kMaxArrayBytes);
    // On the way in this is the room in the output, and afterwards the size of the answer; 0 means
    // no answer and is accepted.
    uint32_t length = static_cast<uint32_t>(output.size());
    ItbExchangeServer(input.data(), static_cast<uint32_t>(input.size()), output.data(), &length);
    if (length == 0) return;
    if (length != kItbRecordSize) std::abort();
    auto answer = std::make_unique<ItbRecord>();
    kv::platform::ByteReader reader(std::span<const uint8_t>(output.data(), length));
    RemoteBusRecord record;
    if (!GetItbRecord(reader, *answer) || answer->kind != eItb_BusRequest || answer->length != kRemoteBusRecordSize)
        std::abort();
    // The reader gets only the announced length, so a bus record that needs more bytes than that
    // fails to parse.
    kv::platform::ByteReader payload(std::span<const uint8_t>(answer->payload.data(), answer->length));
    if (!GetRemoteBusRecord(payload, record)) std::abort();
    checkAnswered(record);
}

}  // namespace

void fuzzItbExchange(const uint8_t* data, size_t size)
{
    // Being static, this runs once per process, before the first use of the bus here. It gives
    // BETA the address in kPeer, so the direct request below comes from the watched printer's
    // host.
    static const bool hostsNamed = setenv("KV_HOST_HOSTS", "BETA=127.0.0.3", 1) == 0;
    Bus* bus = Bus::Instance();
    if (!bus || !hostsNamed) return;
    PrinterPortInfo shared = portEntry("Quill", "LPT1:", "laser", nullptr);
    PrinterPortInfo watched = portEntry("Quill on BETA", "\\\\BETA\\laser", "laser", "BETA");
    const uint32_t sharedTicket = bus->GetTicket(&shared);
    const uint32_t watchedTicket = bus->GetTicket(&watched);

    std::span<const uint8_t> bytes(data, size);
    if (std::optional<kv::rpc::RequestFrame> frame = kv::rpc::readRequestFrame(bytes)) exchange(frame->input);
    // The raw bytes go in even when they also parsed as a frame, so the server meets input without
    // valid framing.
    exchange(bytes);
    RemoteBusRecord record;
    kv::platform::ByteReader reader(bytes);
    if (GetRemoteBusRecord(reader, record)) {
        // The answer is checked in the same record that carried the request.
        HandleRemoteBusRequest(record, kPeer);
        checkAnswered(record);
    }

    // Both tickets must go before the lookups below, which abort if either share still yields one.
    bus->ClearTicket(sharedTicket);
    bus->ClearTicket(watchedTicket);
    // Both contexts went with the last tickets, unless a request kept one.
    if (bus->GetTicketFromLocalShare("laser") || bus->GetTicketFromRemoteShare("laser", "BETA")) std::abort();
}

}  // namespace kv::fuzz
