#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CStatusMechanism;
class CTrapNotifier;
class CValueCodec;

// One PML object of a status engine: an identifier of the printer's MIB, its
// declared value type and access flags, and the last value read or trapped.
// Every read, write and trap registration is one request performed on the
// bus manager's worker; operations answer 0 on success and -1 on failure.
// The mechanism, codec and notifier belong to the engine and are borrowed.
// Client threads read the object while the worker stores trapped values, so
// the cached value, its type and the changed flag are kept under a lock, and
// each read answers the value it fetched.
class CPMLObject {
public:
    static constexpr size_t kMaxIdentifier = 20;

    CPMLObject(std::span<const uint8_t> identifier, uint8_t valueType, uint16_t accessFlags, uint16_t row,
        CStatusMechanism* mechanism, CValueCodec* codec, CTrapNotifier* notifier);
    virtual ~CPMLObject();  // unregisters a registered trap
    CPMLObject(const CPMLObject&) = delete;
    CPMLObject& operator=(const CPMLObject&) = delete;

    // Reads an integer value from the printer; value 0 and -1 on failure.
    virtual int GetValue(uint32_t& value, uint8_t& type);
    // Reads a text (without its symbol-set bytes) or binary value into a
    // zeroed buffer; -1 when the value is longer than the buffer.
    virtual int GetString(std::span<uint8_t> buffer, uint8_t& type);
    // Writes a text; echo, when not empty, receives the text as answered.
    virtual int SetString(std::span<const uint8_t> text, std::span<uint8_t> echo);
    // Writes an integer; reply receives the cached value afterwards.
    virtual int SetValue(uint32_t value, uint32_t& reply);
    // Reads the value into the cache; answers the request's status.
    int32_t Refresh();

    // Registers the printer trap (needs the trap access flag); registrations
    // are counted and the first one fetches the current value.
    int EnableTrap();
    // Drops one registration; the last one unregisters at the printer.
    int DisableTrap();
    // Unregisters at once, whatever the count.
    void ForceDisableTrap();

    // The cached text without its symbol-set bytes; empty for integer objects.
    virtual void GetCachedText(std::span<uint8_t> buffer, uint8_t& type) const;
    void GetCachedValue(uint32_t& value, uint8_t& type) const;
    // Stores a value (from a trap) and sets the changed flag; answers the old flag.
    uint32_t SetCachedValue(uint32_t value, uint8_t type);
    void ClearChanged();

    uint16_t Row() const { return m_row; }
    bool IsTrapRegistered() const { return m_trapCount > 0; }
    uint16_t TrapCount() const { return m_trapCount; }
    uint32_t Changed() const;
    uint16_t AccessFlags() const { return m_accessFlags; }
    uint8_t ValueType() const { return m_valueType; }
    uint8_t CachedType() const;
    std::span<const uint8_t> Identifier() const { return {m_identifier.data(), m_identifierLength}; }
    bool IdentifierEquals(std::span<const uint8_t> identifier) const;

    // What owns the mechanism, codec and notifier; every request of the
    // object carries it (see CBusRequest::SetOwner).
    void SetOwner(std::shared_ptr<void> owner) { m_owner = std::move(owner); }

protected:
    // Reads the value from the printer into value (sized to the object's
    // capacity, cut to the value's length) and the cache; answers the
    // request's status.
    int32_t Fetch(std::vector<uint8_t>& value, uint8_t& type);
    // The bytes a value of the object may have: 4 for integers.
    virtual size_t ValueCapacity() const { return 4; }
    // Keeps a value a request answered as the cached value (with the cache
    // lock held).
    virtual void StoreAnswer(std::span<const uint8_t> value, uint8_t type);

    // One object request: the value length it answered (1 for a set), or a
    // negative status. length and type are set only when it was answered.
    int32_t Request(
        uint8_t command, std::span<const uint8_t> value, std::span<uint8_t> output, uint32_t& length, uint8_t& type);
    // A trap registration or unregistration; what the printer answers with
    // it is kept as the cached value.
    int32_t TrapRequest(uint8_t command);

    // Sets the changed flag (with the cache lock held); answers its old value.
    uint32_t MarkChanged();

    // Guards the cached value and type, the changed flag and what derived
    // objects cache.
    mutable std::mutex m_cacheLock;
    uint8_t m_cachedType;

private:
    std::array<uint8_t, kMaxIdentifier> m_identifier {};
    uint16_t m_identifierLength;
    uint8_t m_valueType;
    uint16_t m_accessFlags;
    uint16_t m_row;
    std::array<uint8_t, 4> m_cachedValue {};  // little-endian
    uint16_t m_trapCount = 0;
    uint32_t m_changed = 0;
    CStatusMechanism* m_mechanism;
    CValueCodec* m_codec;
    CTrapNotifier* m_notifier;
    std::shared_ptr<void> m_owner;
};

// Maps a request's status to an object operation's answer: -12 to -1 fail (-1),
// anything else succeeds (0).
int PMLObjectStatus(int32_t status);

// A CPMLStringObject for texts and binary values, else a CPMLObject; null for
// an empty identifier or one longer than CPMLObject::kMaxIdentifier.
std::unique_ptr<CPMLObject> CreatePMLObject(std::span<const uint8_t> identifier, uint8_t valueType,
    uint16_t accessFlags, uint16_t row, CStatusMechanism* mechanism, CValueCodec* codec, CTrapNotifier* notifier);
