/*
 * Answers the requests of other machines' buses. ItbExchangeServer unpacks the outer record and
 * the bus record inside it, HandleRemoteBusRequest picks a handler by the record's kind, and the
 * same record, now holding the answer, is packed again for the reply. A handler decodes its data,
 * checks the names, holds a ticket for the printer while it calls the bus, and sets the result to
 * 1 only on success; an early return leaves the failure that was set beforehand.
 */
#include "toolbox/bus/RemoteBusServer.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/rpc/HostAddresses.h"
#include "platform/rpc/Rpc.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"
#include "toolbox/bus/remote/ItbRecord.h"
#include "toolbox/bus/remote/RemoteBusCall.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Queries another machine's bus may ask: those its own printer answers. The
// others (the machine's identity, the event list) are answered by the asking
// bus itself and are not for other machines.
constexpr uint16_t kFirstPrinterQuery = 100;
constexpr uint16_t kLastPrinterQuery = 199;

enum RemoteEventOp : uint32_t {
    eRemoteEvent_Add = 1,
    eRemoteEvent_Delete = 2,
    eRemoteEvent_Clear = 3,
    eRemoteEvent_Respond = 4,
};

// A name that ends within its field; none when it is empty (it would name
// every printer that is not shared) or fills the field unterminated.
template <size_t N>
std::optional<std::string> nameOf(const std::array<char, N>& field)
{
    size_t length = strnlen(field.data(), N);
    if (length == 0 || length == N) return std::nullopt;
    return std::string(field.data(), length);
}

// Whether the machine a record names is the one that called.
bool isCaller(const std::string& machine, const char* peerAddress)
{
    if (machine.empty() || !peerAddress || !*peerAddress) return false;
    // The name is resolved here and compared as text with the caller's address, so a name that
    // does not resolve counts as another machine.
    std::optional<std::string> address = kv::rpc::resolveAddress(machine);
    return address && *address == peerAddress;
}

// Clears the ticket it holds when it goes.
class HeldTicket {
public:
    HeldTicket(Bus& bus, uint32_t ticket) : m_bus(bus), m_ticket(ticket) { }
    ~HeldTicket()
    {
        // Ticket 0 means that none was given; any other is cleared here on every way out of a
        // handler, exceptions included.
        if (m_ticket) m_bus.ClearTicket(m_ticket);
    }
    HeldTicket(const HeldTicket&) = delete;
    HeldTicket& operator=(const HeldTicket&) = delete;
    uint32_t get() const { return m_ticket; }

private:
    Bus& m_bus;
    uint32_t m_ticket;
};

// Decodes the first size bytes of the record's data. The span is built without a check, so the
// callers compare size with the exact length for their kind first, in the same condition.
template <typename Data, typename Read>
bool readData(const RemoteBusRecord& record, size_t size, Data& data, Read read)
{
    kv::platform::ByteReader reader(std::span<const uint8_t>(record.data.data(), size));
    return read(reader, data);
}

void query(Bus& bus, RemoteBusRecord& record, uint32_t dataSize)
{
    RemoteQueryData data;
    if (dataSize != kRemoteQueryDataSize || !readData(record, dataSize, data, GetRemoteQueryData)) return;
    std::optional<std::string> share = nameOf(data.shareName);
    if (!share || data.queryId < kFirstPrinterQuery || data.queryId > kLastPrinterQuery) return;
    const auto id = static_cast<uint16_t>(data.queryId);
    const uint32_t size = QueryResultSize(id);
    if (size == 0 || size != data.resultSize || size > RemoteBusRecord::kDataCapacity) return;
    HeldTicket ticket(bus, bus.GetTicketFromLocalShare(share->c_str()));
    if (!ticket.get()) return;
    // The result is built apart, so a failed query leaves the record's data as it came. On success
    // the data is zeroed first: behind a 168-byte result lie zeros, not the rest of the request.
    std::vector<uint8_t> result(size);
    if (!bus.QueryPrinter(ticket.get(), id, 0, result.data(), size)) return;
    record.data.fill(0);
    std::memcpy(record.data.data(), result.data(), size);
    record.dataSize = size;
    record.result = 1;
}

void eventOperation(Bus& bus, RemoteBusRecord& record, uint32_t dataSize, const char* peerAddress)
{
    RemoteEventData data;
    if (dataSize != kRemoteEventDataSize || !readData(record, dataSize, data, GetRemoteEventData)) return;
    std::optional<std::string> share = nameOf(data.shareName);
    std::optional<std::string> sharingMachine = nameOf(data.computerName);
    if (!share || !sharingMachine || !isCaller(*sharingMachine, peerAddress)) return;
    EventRecord event {};
    kv::platform::ByteReader reader(data.eventRecord);
    // A failure here is no reason to return yet: clearing the list needs no event, and the other
    // operations test haveEvent before they call the bus.
    const bool haveEvent = ReadRecord(reader, event);
    // This printer is one the caller shares, so the ticket is looked up by share and machine; the
    // other two handlers look up a local share.
    HeldTicket ticket(bus, bus.GetTicketFromRemoteShare(share->c_str(), sharingMachine->c_str()));
    if (!ticket.get()) return;
    int done = 0;
    // Only the low 16 bits choose the operation: 0x00010003 clears the list just as 3 does.
    switch (data.operation & 0xFFFF) {
    case eRemoteEvent_Add:
        done = haveEvent && bus.AddEvent(ticket.get(), event.EventType, &event, sizeof event);
        break;
    case eRemoteEvent_Delete:
        done = haveEvent && bus.DeleteEvent(ticket.get(), event.EventType);
        break;
    case eRemoteEvent_Clear:
        done = bus.ClearEventList(ticket.get());
        break;
    case eRemoteEvent_Respond:
        done = haveEvent && bus.RespondToEvent(ticket.get(), &event, sizeof event);
        break;
    default:
        break;
    }
    record.result = done ? 1 : 0;
}

void trapRegistration(Bus& bus, RemoteBusRecord& record, uint32_t dataSize, const char* peerAddress)
{
    RemoteTrapData data;
    if (dataSize != kRemoteTrapDataSize || !readData(record, dataSize, data, GetRemoteTrapData)) return;
    std::optional<std::string> share = nameOf(data.shareName);
    std::optional<std::string> watchingMachine = nameOf(data.computerName);
    std::optional<std::string> protocol = nameOf(data.protocolSequence);
    // Events can go back only over a protocol sequence this host has.
    if (!share || !watchingMachine || !protocol || *protocol != kProtseqIpTcp ||
        !isCaller(*watchingMachine, peerAddress))
        return;
    HeldTicket ticket(bus, bus.GetTicketFromLocalShare(share->c_str()));
    if (!ticket.get()) return;
    // No window, message or event name is given, as the receiver is another machine. Both calls
    // pass the same kinds of values, so a disable describes a registration the way the enable did,
    // with peerAddress in place of the name sent.
    const int done = data.flag
        ? bus.EnableTrap(ticket.get(), 0, 0, nullptr, data.constant, peerAddress, protocol->c_str(), share->c_str())
        : bus.DisableTrap(ticket.get(), 0, 0, nullptr, data.constant, peerAddress, protocol->c_str(), share->c_str());
    record.result = done ? 1 : 0;
}

}  // namespace

void HandleRemoteBusRequest(RemoteBusRecord& record, const char* peerAddress)
{
    // The record is both request and answer, so the incoming size is kept before the answer's
    // defaults, failure and no data, are set.
    const uint32_t dataSize = record.dataSize;
    record.result = 0;
    record.dataSize = 0;
    try {
        Bus* bus = Bus::Instance();
        if (!bus || dataSize > RemoteBusRecord::kDataCapacity) return;
        switch (record.kind) {
        case eRemoteBus_Query:
            query(*bus, record, dataSize);
            break;
        case eRemoteBus_Event:
            eventOperation(*bus, record, dataSize, peerAddress);
            break;
        case eRemoteBus_TrapRegistration:
            trapRegistration(*bus, record, dataSize, peerAddress);
            break;
        default:
            break;
        }
    } catch (...) {
        // Whatever a handler had set before it threw, the answer falls back to failure without
        // data, and the exception goes no further.
        record.result = 0;
        record.dataSize = 0;
    }
}

void ItbExchangeServer(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
{
    if (!outputLength) return;
    // On entry *outputLength is the room in output, on return the bytes written; it is set to 0 at
    // once, so each early return below answers with nothing.
    const uint32_t room = *outputLength;
    *outputLength = 0;
    if (!input || !output || inputLength != kItbRecordSize || room < kItbRecordSize) return;
    try {
        auto received = std::make_unique<ItbRecord>();
        kv::platform::ByteReader reader(std::span<const uint8_t>(input, inputLength));
        if (!GetItbRecord(reader, *received) || received->kind != eItb_BusRequest ||
            received->length != kRemoteBusRecordSize)
            return;
        auto record = std::make_unique<RemoteBusRecord>();
        kv::platform::ByteReader payload(std::span<const uint8_t>(received->payload.data(), received->length));
        if (!GetRemoteBusRecord(payload, *record)) return;

        // The address comes from the RPC layer, not from the record. A refused request is still
        // answered with a whole record, whose result is 0.
        HandleRemoteBusRequest(*record, kv::rpc::callerAddress().c_str());

        std::vector<uint8_t> answer;
        answer.reserve(kRemoteBusRecordSize);
        kv::platform::ByteWriter recordWriter(answer);
        PutRemoteBusRecord(*record, recordWriter);
        auto reply = std::make_unique<ItbRecord>();
        if (!BuildItbRecord(*reply, eItb_BusRequest, answer.data(), static_cast<uint32_t>(answer.size()))) return;
        std::vector<uint8_t> bytes;
        bytes.reserve(kItbRecordSize);
        kv::platform::ByteWriter writer(bytes);
        PutItbRecord(*reply, writer);
        std::memcpy(output, bytes.data(), bytes.size());
        *outputLength = static_cast<uint32_t>(bytes.size());
    } catch (...) {
        *outputLength = 0;
    }
}
