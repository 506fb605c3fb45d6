/*
 * Carries printer requests to the bus of another machine as records of one fixed size. Send packs
 * a record into a request and hands it to the inter-bus manager's queue, whose worker runs
 * Execute. Execute wraps the payload in an ItbRecord, makes the remote call and writes the reply
 * over the payload, where a waiting Send finds its answer. RemoteQuery is a waiting Send with a
 * query inside, and GetDeviceID reads its text out of one such query.
 */
#include "toolbox/bus/remote/CRemoteMechanism.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/QueryRecordLayout.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/remote/CInterBusMan.h"
#include "toolbox/bus/remote/ItbRecord.h"
#include "toolbox/bus/remote/RemoteBusCall.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The device-ID record of query 136.
constexpr uint16_t kQueryDeviceId = 136;

std::vector<uint8_t> bytesOf(const RemoteBusRecord& record)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kRemoteBusRecordSize);
    kv::platform::ByteWriter writer(bytes);
    PutRemoteBusRecord(record, writer);
    return bytes;
}

// Only a payload of exactly the record's size is decoded, so a short or overlong one is refused
// before any field is read.
bool recordOf(const uint8_t* bytes, uint32_t length, RemoteBusRecord& record)
{
    if (length != kRemoteBusRecordSize) return false;
    kv::platform::ByteReader reader(std::span<const uint8_t>(bytes, length));
    return GetRemoteBusRecord(reader, record);
}

}  // namespace

CRemoteMechanism::CRemoteMechanism(const char* remoteHost, const char* protocol) : CStatusMechanism(remoteHost)
{
    // The array starts zeroed and takes at most 31 characters, so its last byte stays the
    // terminator; a null protocol leaves the name empty.
    if (protocol) std::memcpy(m_protocol, protocol, strnlen(protocol, sizeof m_protocol - 1));
}

bool CRemoteMechanism::Submit(CBusRequest& request)
{
    // The queue's 1 is not enough: the request's own result must be non-zero too.
    return CInterBusMan::Instance().Submit(request) == 1 && request.Result() != 0;
}

bool CRemoteMechanism::Execute(CBusRequest& request)
{
    // Decoded to check the payload before anything goes out, and to keep the kind that the answer
    // must match.
    auto sent = std::make_unique<RemoteBusRecord>();
    if (!recordOf(request.Payload(), request.PayloadLength(), *sent)) return false;
    auto record = std::make_unique<ItbRecord>();
    if (!BuildItbRecord(*record, eItb_BusRequest, request.Payload(), kRemoteBusRecordSize)) return false;
    // The machine called listens on the port of the settings, whatever this
    // process's own server does; a machine that stopped answering is tried
    // again only now and then.
    CInterBusMan& manager = CInterBusMan::Instance();
    // MayCall can use up the one try that is due for a silent machine, so it is asked after the
    // local checks that could still end the request.
    if (!manager.MayCall(GetName())) return false;
    const std::string port = manager.CallPort();
    int result = 0;
    bool unanswered = false;
    const int called = RemoteBusCall(*record, GetName(), m_protocol, port.c_str(), &result, 0, &unanswered);
    // A call refused on this side, as when another to the same host is in flight, is neither
    // unanswered nor answered, and leaves the manager's view of the host as it was.
    if (unanswered)
        manager.Unanswered(GetName());
    else if (called)
        manager.Answered(GetName());
    if (!called || !result) return false;
    auto answer = std::make_unique<RemoteBusRecord>();
    if (record->kind != eItb_BusRequest || record->length != kRemoteBusRecordSize ||
        !recordOf(record->payload.data(), record->length, *answer) || answer->kind != sent->kind)
        return false;
    // The payload is replaced before the answer's result is looked at, so it holds the other bus's
    // record even when that result is zero.
    if (!request.SetPayload(record->payload.data(), kRemoteBusRecordSize)) return false;
    return answer->result != 0;
}

bool CRemoteMechanism::Send(RemoteBusRecord& record, bool wait)
{
    const std::vector<uint8_t> bytes = bytesOf(record);
    CBusRequest request(bytes.data(), static_cast<uint32_t>(bytes.size()), kRequestCapacity, this, nullptr, nullptr,
        eBusRequest_Object);
    if (!request.IsValid()) return false;
    // Null when no shared pointer holds the mechanism. A waiting call can go on without it, since
    // the caller is still inside this method; a posted one is refused, as nothing would keep the
    // mechanism alive until the worker reaches it.
    std::shared_ptr<CRemoteMechanism> self = weak_from_this().lock();
    request.SetOwner(self);
    if (!wait) return self && CInterBusMan::Instance().Post(request) == 1;
    auto answer = std::make_unique<RemoteBusRecord>();
    if (!Submit(request) || !recordOf(request.Payload(), request.PayloadLength(), *answer)) return false;
    // Reached only with a decoded answer, so a failed call leaves the caller's record as it was.
    record = *answer;
    return record.result != 0;
}

int CRemoteMechanism::RemoteQuery(uint16_t queryId, uint8_t* result, uint32_t size, const char* shareName)
{
    // The name must be shorter than its field, which keeps room for a terminator.
    if (!result || !shareName || std::strlen(shareName) >= RemoteQueryData {}.shareName.size()) return 0;
    RemoteQueryData query;
    query.queryId = queryId;
    query.resultSize = size;
    std::memcpy(query.shareName.data(), shareName, std::strlen(shareName));
    auto record = std::make_unique<RemoteBusRecord>();
    record->kind = eRemoteBus_Query;
    std::vector<uint8_t> data;
    kv::platform::ByteWriter writer(data);
    PutRemoteQueryData(query, writer);
    std::copy(data.begin(), data.end(), record->data.begin());
    record->dataSize = static_cast<uint32_t>(data.size());
    // Send has put the answer into record by the time dataSize is compared, so this checks the
    // size of the answer and not that of the query.
    if (!Send(*record, true) || record->dataSize != size) return 0;
    std::memcpy(result, record->data.data(), size);
    return 1;
}

int CRemoteMechanism::GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName)
{
    // The outputs are cleared before the arguments are judged, so a failure leaves an empty text
    // and a length of 0.
    if (buffer && size) std::memset(buffer, 0, size);
    if (length) *length = 0;
    if (!buffer || !length || !shareName) return 0;
    using namespace query_layout::DeviceIdInfo;
    uint8_t info[kSize] = {};
    if (!RemoteQuery(kQueryDeviceId, info, sizeof info, shareName)) return 0;
    const uint32_t textLength = kv::platform::LoadLittleEndian16(info + Length.offset);
    // The length field lies behind the text, so the distance between the two offsets is the most
    // the text can occupy.
    const uint32_t room = static_cast<uint32_t>(Length.offset - DeviceId.offset);
    // A text as long as the buffer is refused to keep the terminator: 40 characters need a size of
    // at least 41.
    if (textLength == 0 || textLength >= size || textLength > room) return 0;
    std::memcpy(buffer, info + DeviceId.offset, textLength);
    *length = textLength;
    return 1;
}

bool CRemoteMechanism::Expired() const { return CInterBusMan::Instance().Expired(GetName()); }

std::shared_ptr<CRemoteMechanism> CreateRemoteMechanism(uint32_t type, const char* remoteHost, const char* protocol)
{
    if (type != eStatus_Remote || !remoteHost || !*remoteHost) return nullptr;
    // A failure to allocate or construct becomes null, so callers have one case to test.
    try {
        return std::make_shared<CRemoteMechanism>(remoteHost, protocol);
    } catch (...) {
        return nullptr;
    }
}
