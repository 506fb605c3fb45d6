/*
 * Reads, writes and traps one printer object by turning each operation into a bus request and
 * keeping the answer in a small cache. Fetch, SetValue and TrapRequest go through Request, which
 * builds the message, submits it and hands back the decoded answer; the virtual StoreAnswer then
 * puts that answer in the cache. Request takes the cache lock itself to read the cached type, and
 * std::mutex is not recursive, so callers lock only after Request has returned. The trap count
 * decides which EnableTrap and DisableTrap calls reach the printer.
 */
#include "toolbox/bus/pml/CPMLObject.h"

#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/pml/CPMLStringObject.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <algorithm>

namespace {

// Capacity of the request buffer of every object request.
constexpr uint32_t kRequestCapacity = 1024;

}  // namespace

int PMLObjectStatus(int32_t status) { return status >= -12 && status <= -1 ? -1 : 0; }

// An identifier longer than kMaxIdentifier is cut here without an error, which is why
// CreatePMLObject refuses one first. Until a value is stored, the cached type is the declared
// type.
CPMLObject::CPMLObject(std::span<const uint8_t> identifier, uint8_t valueType, uint16_t accessFlags, uint16_t row,
    CStatusMechanism* mechanism, CValueCodec* codec, CTrapNotifier* notifier)
    : m_cachedType(valueType),
      m_identifierLength(static_cast<uint16_t>(std::min(identifier.size(), kMaxIdentifier))),
      m_valueType(valueType),
      m_accessFlags(accessFlags),
      m_row(row),
      m_mechanism(mechanism),
      m_codec(codec),
      m_notifier(notifier)
{
    std::copy_n(identifier.begin(), m_identifierLength, m_identifier.begin());
}

CPMLObject::~CPMLObject()
{
    // A single request unregisters the trap whatever the count, as only the first registration was
    // sent.
    if (m_trapCount == 0) return;
    // The answer is of no use any more; it must not land in a derived
    // object's buffer, which is gone by now.
    std::array<uint8_t, CPMLStringObject::kValueCapacity> scratch;
    // Request is called directly because TrapRequest would size its buffer with ValueCapacity,
    // which answers the base class's 4 once the derived part is destroyed, and would then store
    // the answer.
    uint32_t length = 0;
    uint8_t type = 0;
    Request(ePMLCommand_DisableTrap, {}, scratch, length, type);
}

// Checks the arguments, then builds, submits and reads one object request. Must be called without
// m_cacheLock held, because CachedType locks it.
int32_t CPMLObject::Request(
    uint8_t command, std::span<const uint8_t> value, std::span<uint8_t> output, uint32_t& length, uint8_t& type)
{
    if (m_identifierLength < 1 || m_identifierLength > kPMLMaxRequestIdLength || output.empty())
        return ePMLResult_InvalidArgument;
    const bool trapCommand = command == ePMLCommand_EnableTrap || command == ePMLCommand_DisableTrap;
    // Without a PML notifier a trap command succeeds with nothing sent and an answer length of 0,
    // so EnableTrap still counts the registration.
    if (trapCommand && (m_notifier == nullptr || m_notifier->IsPML() == 0)) return 0;
    if (m_mechanism == nullptr) return ePMLResult_Failed;

    CBusRequest request(nullptr, 0, kRequestCapacity, m_mechanism, m_codec, m_notifier, eBusRequest_Object);
    request.SetOwner(m_owner);
    // A set is encoded by the declared type, so a different type left in the cache by a trap or an
    // earlier answer cannot change how the value is written.
    const uint8_t valueType = command == ePMLCommand_Set ? m_valueType : CachedType();
    if (!request.IsValid() || !BuildObjectRequest(request, command, Identifier(), value, valueType))
        return ePMLResult_Failed;
    // The answer is collected in locals so that the caller's length and type keep their values
    // when the request fails.
    uint32_t answeredLength = 0;
    uint8_t answeredType = 0;
    if (!m_mechanism->Submit(request) || !ReadObjectAnswer(request, command, output, answeredLength, answeredType))
        return ePMLResult_Failed;
    length = answeredLength;
    type = answeredType;
    // A set answers 1 even when its answer is empty; the real length is passed back in length.
    return command == ePMLCommand_Set ? 1 : static_cast<int32_t>(answeredLength);
}

int32_t CPMLObject::Fetch(std::vector<uint8_t>& value, uint8_t& type)
{
    // The buffer has its full capacity before the request because Request refuses an empty output;
    // it is cut to the answered length afterwards.
    value.assign(ValueCapacity(), 0);
    type = CachedType();
    uint32_t length = 0;
    const int32_t status = Request(ePMLCommand_Get, {}, value, length, type);
    if (status < 0) return status;
    value.resize(length);
    // The lock covers only the store, so other threads can read the cache while the printer is
    // being asked.
    std::lock_guard<std::mutex> lock(m_cacheLock);
    StoreAnswer(value, type);
    return status;
}

int32_t CPMLObject::Refresh()
{
    std::vector<uint8_t> value;
    uint8_t type = 0;
    return Fetch(value, type);
}

void CPMLObject::StoreAnswer(std::span<const uint8_t> value, uint8_t type)
{
    std::copy_n(value.begin(), std::min(value.size(), m_cachedValue.size()), m_cachedValue.begin());
    m_cachedType = type;
}

int32_t CPMLObject::TrapRequest(uint8_t command)
{
    std::vector<uint8_t> answer(ValueCapacity(), 0);
    uint8_t type = CachedType();
    uint32_t length = 0;
    const int32_t status = Request(command, {}, answer, length, type);
    // A status of 0 brings no value, as with a notifier that is not PML, so the cache is left as
    // it was.
    if (status > 0) {
        answer.resize(length);
        std::lock_guard<std::mutex> lock(m_cacheLock);
        StoreAnswer(answer, type);
    }
    return status;
}

int CPMLObject::GetValue(uint32_t& value, uint8_t& type)
{
    std::vector<uint8_t> fetched;
    uint8_t fetchedType = 0;
    if (PMLObjectStatus(Fetch(fetched, fetchedType)) != 0) {
        value = 0;
        return -1;
    }
    // Short answers are padded with zero high bytes: a fetched 34 12 becomes 34 12 00 00 and loads
    // as 0x1234.
    std::array<uint8_t, 4> bytes {};
    std::copy_n(fetched.begin(), std::min(fetched.size(), bytes.size()), bytes.begin());
    value = kv::platform::LoadLittleEndian32(bytes.data());
    type = fetchedType;
    return 0;
}

// An integer object has no text: the call succeeds with an empty one and sends no request. Only
// the first byte of the buffer is cleared.
int CPMLObject::GetString(std::span<uint8_t> buffer, uint8_t& type)
{
    if (!buffer.empty()) buffer[0] = 0;
    type = ePMLType_Text;
    return 0;
}

int CPMLObject::SetString(std::span<const uint8_t>, std::span<uint8_t>) { return -1; }

// Sends the value as four little-endian bytes and caches what the printer answers. After a failed
// request reply holds the value cached before it.
int CPMLObject::SetValue(uint32_t value, uint32_t& reply)
{
    std::array<uint8_t, 4> bytes {};
    kv::platform::StoreLittleEndian32(bytes.data(), value);
    std::array<uint8_t, 4> answer {};
    uint8_t type = CachedType();
    uint32_t length = 0;
    const int32_t result = Request(ePMLCommand_Set, bytes, answer, length, type);
    // Storing and reading back under one lock keeps a trapped value from slipping in between and
    // being returned as the reply.
    std::lock_guard<std::mutex> lock(m_cacheLock);
    if (result >= 0) StoreAnswer(std::span(answer.data(), std::min<size_t>(length, answer.size())), type);
    reply = kv::platform::LoadLittleEndian32(m_cachedValue.data());
    return PMLObjectStatus(result);
}

int CPMLObject::EnableTrap()
{
    // Bit 4 of the access flags is the trap access flag; without it nothing is sent or counted.
    if ((m_accessFlags & 4) == 0) return -1;
    if (m_trapCount > 0) {
        ++m_trapCount;
        return 0;
    }
    // The registration answers with the printer's current value.
    if (PMLObjectStatus(TrapRequest(ePMLCommand_EnableTrap)) != 0) return -1;
    // Counted only after the request went through, so a first registration that fails here leaves
    // the count at 0 and the next call tries again.
    m_trapCount = 1;
    return 0;
}

// After two EnableTrap calls the first DisableTrap only lowers the count to 1, and the second
// sends the unregistration. Answers 0 in every case, also when nothing was registered.
int CPMLObject::DisableTrap()
{
    if (m_trapCount > 1) {
        --m_trapCount;
    } else if (m_trapCount == 1) {
        ForceDisableTrap();
    }
    return 0;
}

void CPMLObject::ForceDisableTrap()
{
    if (m_trapCount == 0) return;
    TrapRequest(ePMLCommand_DisableTrap);
    // Cleared whatever the printer answered, so neither a repeated call nor the destructor sends
    // the request again.
    m_trapCount = 0;
}

void CPMLObject::GetCachedText(std::span<uint8_t> buffer, uint8_t& type) const
{
    if (!buffer.empty()) buffer[0] = 0;
    type = ePMLType_Text;
}

void CPMLObject::GetCachedValue(uint32_t& value, uint8_t& type) const
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    value = kv::platform::LoadLittleEndian32(m_cachedValue.data());
    type = m_cachedType;
}

// Value, type and flag change under one lock, so GetCachedValue cannot see a new value with an old
// type.
uint32_t CPMLObject::SetCachedValue(uint32_t value, uint8_t type)
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    kv::platform::StoreLittleEndian32(m_cachedValue.data(), value);
    m_cachedType = type;
    return MarkChanged();
}

void CPMLObject::ClearChanged()
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    m_changed = 0;
}

uint32_t CPMLObject::Changed() const
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return m_changed;
}

uint8_t CPMLObject::CachedType() const
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return m_cachedType;
}

// Answers 0 for the first change after ClearChanged and 1 for later ones, which lets a caller tell
// a new change from a pending one.
uint32_t CPMLObject::MarkChanged()
{
    const uint32_t old = m_changed;
    m_changed = 1;
    return old;
}

bool CPMLObject::IdentifierEquals(std::span<const uint8_t> identifier) const
{
    return std::ranges::equal(Identifier(), identifier);
}

std::unique_ptr<CPMLObject> CreatePMLObject(std::span<const uint8_t> identifier, uint8_t valueType,
    uint16_t accessFlags, uint16_t row, CStatusMechanism* mechanism, CValueCodec* codec, CTrapNotifier* notifier)
{
    // A 21-byte identifier is refused, since the constructor would cut it to 20 bytes and the
    // object would then name something else.
    if (identifier.empty() || identifier.size() > CPMLObject::kMaxIdentifier) return nullptr;
    if (valueType == ePMLType_Text || valueType == ePMLType_Binary)
        return std::make_unique<CPMLStringObject>(identifier, valueType, accessFlags, row, mechanism, codec, notifier);
    return std::make_unique<CPMLObject>(identifier, valueType, accessFlags, row, mechanism, codec, notifier);
}
