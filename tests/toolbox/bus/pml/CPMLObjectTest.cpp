/*
 * Drives objects made by CreatePMLObject against a scripted printer, checking both the bytes that
 * go out and the values, cache and trap state the objects keep. A test queues encoded replies,
 * calls the object, then compares the recorded messages. The object's request reaches the fake
 * printer as a fixed-size record; the printer builds the message from it, parses the next reply
 * and writes the answer back into the same request. Replies must be queued before the call that
 * consumes them, since a request that finds none fails. Further tests send requests through a
 * running CBusMan and check the packed record and the tests an answer must pass.
 */
#include "toolbox/bus/pml/CPMLObject.h"

#include "toolbox/bus/pml/CPMLStringObject.h"
#include "toolbox/bus/pml/CPMLValueCodec.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/MibTables.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/queue/CBusMan.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The IsPML answer is what matters here: 1 makes trap registration go out as a message, 0 makes it
// purely local. OnTrap ignores its arguments because these tests deliver trapped values by calling
// SetCachedValue directly.
class CNotifier final : public CTrapNotifier {
public:
    explicit CNotifier(int pml) : m_pml(pml) { }
    int IsPML() const override { return m_pml; }
    int OnTrap(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return 1; }

private:
    int m_pml;
};

// A printer on the far side of a PML transport: records each message it is
// sent and answers with the next scripted reply, performing requests the way
// the PML mechanisms do.
class CFakePrinter final : public CStatusMechanism {
public:
    // The manager is borrowed, not owned, and must outlive the printer's last Submit. Without one,
    // Submit runs the request at once on the caller's thread.
    explicit CFakePrinter(CBusMan* manager = nullptr) : m_manager(manager) { }

    // A message is recorded before the reply queue is looked at, so a request that fails for lack
    // of a reply still counts here.
    std::vector<Bytes> sent;
    // Taken from the front, one for each request that gets as far as being sent.
    std::deque<Bytes> replies;

    bool Submit(CBusRequest& request) override
    {
        // Two conditions are needed because the manager can accept a request whose execution then
        // fails; the second half reads the outcome stored in the request.
        if (m_manager != nullptr) return m_manager->Submit(request) == 1 && request.Result() != 0;
        return Execute(request);
    }

    bool Execute(CBusRequest& request) override
    {
        kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
        PMLObjectRequest record;
        // A record of the wrong size, or whose two command bytes differ, is refused before
        // anything is added to sent, so the message counts in the tests cover well-formed records.
        if (request.PayloadLength() != kPMLObjectRequestSize || !GetPMLObjectRequest(reader, record) ||
            record.command != record.commandCopy)
            return false;
        // Both spans look into record itself, so the message has to be built before DecodeValue
        // overwrites record.value further down.
        const std::span<const uint8_t> identifier(record.identifier.data(), record.identifierLength);
        // Requests other than a set carry no value, whatever valueLength holds, so they get an
        // empty span.
        const std::span<const uint8_t> value(
            record.value.data(), record.command == ePMLCommand_Set ? record.valueLength : 0);
        sent.push_back(m_codec.BuildRequest(record.command, identifier, value, record.valueType));
        if (replies.empty()) return false;
        const Bytes reply = replies.front();
        replies.pop_front();

        int32_t status = 1;  // the reply to a set is not parsed
        if (record.command != ePMLCommand_Set) {
            // A value element has a ten-bit length, at most 1023, so 1024 bytes hold whatever a
            // reply can carry.
            Bytes raw(1024);
            uint8_t type = 0;
            status = m_codec.ParseReply(reply, raw, type);
            uint32_t decoded = 0;
            // Decoding uses the type the request declared, not the type named in the reply. A
            // negative parse status skips the step and is passed on unchanged.
            if (status >= 0)
                status = m_codec.DecodeValue(
                    std::span(raw.data(), static_cast<size_t>(status)), record.valueType, record.value, decoded);
        }
        // The field carries a length or an error code: 4 after an integer was decoded, a negative
        // number after a failure, 1 after a set.
        record.valueLength = status;
        Bytes bytes;
        kv::platform::ByteWriter writer(bytes);
        PutPMLObjectRequest(record, writer);
        // The record is written back first and the status tested second, so the caller finds the
        // negative length in the payload of a failed request too.
        return request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size())) && status >= 0;
    }

private:
    CBusMan* m_manager;
    CPMLValueCodec m_codec;
};

// A reply to a request for identifier, carrying one value element.
Bytes Reply(const Bytes& identifier, uint8_t type, const Bytes& value, uint8_t outcome = 0x00)
{
    // The identifier element has type 0, and its length goes into the low byte alone, so
    // identifiers must stay under 256 bytes.
    Bytes reply = {0x80, outcome, 0x00, static_cast<uint8_t>(identifier.size())};
    reply.insert(reply.end(), identifier.begin(), identifier.end());
    // The type fills the upper six bits and length bits 9-8 the lower two. Binary (type 5) with
    // 256 bytes gives 0x15 here and 0x00 in the next byte.
    reply.push_back(static_cast<uint8_t>(type << 2 | value.size() >> 8));
    reply.push_back(static_cast<uint8_t>(value.size() & 0xFF));
    reply.insert(reply.end(), value.begin(), value.end());
    return reply;
}

// Puts the two symbol set bytes in front of the characters, as text travels on the wire; "Ready"
// becomes seven bytes.
Bytes Text(const std::string& text)
{
    Bytes bytes(text.size() + 2);
    bytes[0] = kPMLSymbolSet[0];
    bytes[1] = kPMLSymbolSet[1];
    std::copy(text.begin(), text.end(), bytes.begin() + 2);
    return bytes;
}

const Bytes kStatusId = {1, 4, 1, 2, 1};
const Bytes kModelId = {1, 1, 3, 2};
const Bytes kDataId = {1, 4, 1, 2, 31};

class CPMLObjectTest : public testing::Test {
protected:
    // The object goes on using the fixture's printer, codec and notifier, and its destructor can
    // still send, so it must be destroyed before the fixture. Tests ensure this by holding it in a
    // local variable.
    std::unique_ptr<CPMLObject> Make(
        const Bytes& identifier, uint8_t type, uint16_t flags, CTrapNotifier* notifier = nullptr)
    {
        return CreatePMLObject(identifier, type, flags, 10, &printer, &codec, notifier ? notifier : &pml);
    }

    CFakePrinter printer;
    CPMLValueCodec codec;
    CNotifier pml {1};
};

}  // namespace

TEST_F(CPMLObjectTest, GetValueSendsAGetAndCachesTheAnswer)
{
    auto object = Make(kStatusId, ePMLType_BitSet, 5);
    // Integers travel high byte first, so these four bytes read as 0x40001002.
    printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {0x40, 0x00, 0x10, 0x02}));
    uint32_t value = 0;
    uint8_t type = 0;
    ASSERT_EQ(object->GetValue(value, type), 0);
    EXPECT_EQ(value, 0x40001002u);
    EXPECT_EQ(type, ePMLType_BitSet);
    ASSERT_EQ(printer.sent.size(), 1u);
    EXPECT_EQ(printer.sent[0], (Bytes {0x00, 0x00, 0x05, 1, 4, 1, 2, 1}));
    // No second reply was queued, so the value can come from nowhere but the cache filled by the
    // get.
    object->GetCachedValue(value, type);
    EXPECT_EQ(value, 0x40001002u);
}

// The cases fail at different stages: the five-byte integer parses but cannot be decoded, outcome
// 0x83 has its high bit set and marks an error, and the last reply announces five identifier bytes
// but holds three.
TEST_F(CPMLObjectTest, GetValueFailures)
{
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"five-byte integer", Reply(kStatusId, ePMLType_BitSet, {1, 2, 3, 4, 5})},
        {"error outcome", Reply(kStatusId, ePMLType_BitSet, {1}, 0x83)},
        {"truncated reply", {0x80, 0x00, 0x00, 0x05, 1, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = Make(kStatusId, ePMLType_BitSet, 5);
        printer.replies.push_back(c.reply);
        // A nonzero start value proves that a failed get writes 0 instead of leaving the caller's
        // variable alone.
        uint32_t value = 77;
        uint8_t type = 0;
        EXPECT_EQ(object->GetValue(value, type), -1);
        EXPECT_EQ(value, 0u);
    }
}

// The declared type decides the encoding. Zero is sent as an element without data, 0xFFFFFFFF as a
// signed integer shrinks to the single byte 0xFF, and signed 128 needs a leading 0x00 so that it
// is not read back as -128.
TEST_F(CPMLObjectTest, SetValueSendsTheDeclaredType)
{
    const struct {
        uint8_t type;
        uint32_t value;
        Bytes valueElement;
    } cases[] = {
        {ePMLType_Enumeration, 0, {0x04, 0x00}},
        {ePMLType_SignedInteger, 0xFFFFFFFF, {0x08, 0x01, 0xFF}},
        {ePMLType_SignedInteger, 128, {0x08, 0x02, 0x00, 0x80}},
        {ePMLType_BitSet, 0x0102, {0x20, 0x02, 0x01, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.value);
        // The printer is shared by the cases, so without this the count of one message would fail
        // from the second case on.
        printer.sent.clear();
        auto object = Make({1, 1, 5, 2}, c.type, 2);
        printer.replies.push_back({0x84, 0x00});  // any answer completes a set
        uint32_t reply = 0;
        EXPECT_EQ(object->SetValue(c.value, reply), 0);
        // Command, identifier type 0 and identifier length 4 come first, then the identifier; the
        // case's value element follows.
        Bytes expected = {0x04, 0x00, 0x04, 1, 1, 5, 2};
        expected.insert(expected.end(), c.valueElement.begin(), c.valueElement.end());
        ASSERT_EQ(printer.sent.size(), 1u);
        EXPECT_EQ(printer.sent[0], expected);
    }
}

// The size check counts the symbol set although it is dropped from the result: 30 + 2 = 32 bytes
// pass for a 32-byte buffer, 31 + 2 = 33 do not. Binary values have no symbol set, so four bytes
// fill a four-byte buffer.
TEST_F(CPMLObjectTest, GetStringDropsTheSymbolSetAndChecksTheBufferSize)
{
    const struct {
        const char* name;
        uint8_t type;
        Bytes value;
        size_t size;
        int result;
        Bytes expected;
    } cases[] = {
        {"30 characters fit 32 bytes", ePMLType_Text, Text(std::string(30, 'x')), 32, 0, Bytes(30, 'x')},
        {"31 characters do not", ePMLType_Text, Text(std::string(31, 'x')), 32, -1, {}},
        {"symbol set only", ePMLType_Text, {0x01, 0x15}, 8, 0, {}},
        {"binary copied whole", ePMLType_Binary, {0x01, 0x15, 0x00, 0x07}, 4, 0, {0x01, 0x15, 0x00, 0x07}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = Make(kModelId, c.type, 1);
        printer.replies.push_back(Reply(kModelId, c.type, c.value));
        // The 0xEE filler makes untouched bytes visible. The comparison covers the whole buffer,
        // so the call must zero what lies behind the text, and the entire buffer when it fails.
        Bytes buffer(c.size, 0xEE);
        uint8_t type = 0;
        ASSERT_EQ(object->GetString(buffer, type), c.result);
        Bytes expected = c.expected;
        expected.resize(c.size, 0);
        EXPECT_EQ(buffer, expected);
        if (c.result == 0) {
            EXPECT_EQ(type, c.type);
        }
    }
}

// The object adds the symbol set itself: six characters are sent with length 0x08. The echo buffer
// is cleared, as its 0xEE bytes must all be gone.
TEST_F(CPMLObjectTest, SetStringSendsTheSymbolSetAndEchoesTheAnswer)
{
    auto object = Make({1, 1, 6, 1, 11}, ePMLType_Text, 2);
    printer.replies.push_back({0x84, 0x00});
    Bytes echo(16, 0xEE);
    const std::string name = "Office";
    EXPECT_EQ(object->SetString(Bytes(name.begin(), name.end()), echo), 0);
    ASSERT_EQ(printer.sent.size(), 1u);
    EXPECT_EQ(printer.sent[0],
        (Bytes {0x04, 0x00, 0x05, 1, 1, 6, 1, 11, 0x10, 0x08, 0x01, 0x15, 'O', 'f', 'f', 'i', 'c', 'e'}));
    // The answer to a set carries no text of its own.
    EXPECT_EQ(echo, Bytes(16, 0));

    // 255 characters and the two symbol set bytes make 257, one more than the record's value field
    // holds, so the call fails before anything is sent.
    EXPECT_EQ(object->SetString(Bytes(255, 'x'), {}), -1);
    EXPECT_EQ(printer.sent.size(), 1u);
}

// Only the change from zero to one user, and back to zero, reaches the printer: the first
// EnableTrap sends command 0x05, the last matching DisableTrap sends 0x06, and the calls between
// them just move the count.
TEST_F(CPMLObjectTest, TrapsAreCountedAndRegisteredOnce)
{
    auto object = Make(kStatusId, ePMLType_BitSet, 5);
    printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {0x20}));
    EXPECT_EQ(object->EnableTrap(), 0);
    EXPECT_EQ(object->EnableTrap(), 0);
    EXPECT_EQ(object->TrapCount(), 2);
    ASSERT_EQ(printer.sent.size(), 1u);
    EXPECT_EQ(printer.sent[0], (Bytes {0x05, 0x00, 0x05, 1, 4, 1, 2, 1}));
    uint32_t value = 0;
    uint8_t type = 0;
    object->GetCachedValue(value, type);
    EXPECT_EQ(value, 0x20u);  // the registration brought the current value

    EXPECT_EQ(object->DisableTrap(), 0);
    EXPECT_EQ(printer.sent.size(), 1u);
    // Unregistering is answered like a get, so its reply has to be queued before the call that
    // brings the count to zero.
    printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {0x00}));
    EXPECT_EQ(object->DisableTrap(), 0);
    EXPECT_FALSE(object->IsTrapRegistered());
    ASSERT_EQ(printer.sent.size(), 2u);
    EXPECT_EQ(printer.sent[1], (Bytes {0x06, 0x00, 0x05, 1, 4, 1, 2, 1}));
    // With the count already at zero the call succeeds and sends nothing.
    EXPECT_EQ(object->DisableTrap(), 0);
    EXPECT_EQ(printer.sent.size(), 2u);
}

TEST_F(CPMLObjectTest, TrapRegistrationNeedsTheTrapFlagAndAnswer)
{
    // Flags 1 and 5 differ in the bit of value 4, and without that bit registration is refused
    // before a message is built.
    auto readOnly = Make(kStatusId, ePMLType_BitSet, 1);
    EXPECT_EQ(readOnly->EnableTrap(), -1);
    EXPECT_TRUE(printer.sent.empty());

    auto refused = Make(kStatusId, ePMLType_BitSet, 5);
    // Outcome 0x80 is an error, so the request goes out but the object must not consider itself
    // registered.
    printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {}, 0x80));
    EXPECT_EQ(refused->EnableTrap(), -1);
    EXPECT_FALSE(refused->IsTrapRegistered());
}

TEST_F(CPMLObjectTest, SnmpObjectsRegisterTrapsWithoutSendingAnything)
{
    // Declared before the object so that it is destroyed after it. No reply is queued in this
    // test, so a registration that tried to send would fail.
    CNotifier snmp(0);
    auto object = Make(kStatusId, ePMLType_BitSet, 5, &snmp);
    EXPECT_EQ(object->EnableTrap(), 0);
    EXPECT_TRUE(object->IsTrapRegistered());
    object->ForceDisableTrap();
    EXPECT_FALSE(object->IsTrapRegistered());
    EXPECT_TRUE(printer.sent.empty());
}

TEST_F(CPMLObjectTest, DestructionUnregistersARegisteredTrap)
{
    auto object = Make(kDataId, ePMLType_Binary, 5);
    printer.replies.push_back(Reply(kDataId, ePMLType_Binary, Bytes(256, 0xAA)));
    ASSERT_EQ(object->EnableTrap(), 0);
    // The destructor sends the unregistering request, so its reply must be in the queue before
    // reset. The 256 bytes also fill the record's value field exactly.
    printer.replies.push_back(Reply(kDataId, ePMLType_Binary, Bytes(256, 0xBB)));
    object.reset();
    ASSERT_EQ(printer.sent.size(), 2u);
    EXPECT_EQ(printer.sent[1][0], ePMLCommand_DisableTrap);
}

// Two limits apply. Creation accepts this table row's identifier, but requests do not, so
// GetString fails without a message; 21 bytes or none at all are refused at creation with a null
// pointer.
TEST_F(CPMLObjectTest, IdentifiersLongerThanRequestsAcceptAreNeverSent)
{
    const PMLObjectDescriptor& row = GetMibTable(256).rows[131];
    // identifierLength counts from the start of the row's array, so leaving out the first two
    // bytes yields identifierLength - 2 bytes.
    const Bytes identifier(row.identifier.begin() + 2, row.identifier.begin() + row.identifierLength);
    auto object = Make(identifier, row.valueType, row.accessFlags);
    ASSERT_NE(object, nullptr);
    Bytes buffer(64);
    uint8_t type = 0;
    EXPECT_EQ(object->GetString(buffer, type), -1);
    EXPECT_TRUE(printer.sent.empty());

    EXPECT_EQ(Make(Bytes(21, 1), ePMLType_Text, 1), nullptr);
    EXPECT_EQ(Make({}, ePMLType_Text, 1), nullptr);
}

TEST_F(CPMLObjectTest, CachedValuesFromTrapsSetTheChangedFlag)
{
    auto number = Make(kStatusId, ePMLType_BitSet, 5);
    // The return value is the changed flag as it stood before this store: 0 the first time, then
    // 1, until ClearChanged resets it.
    EXPECT_EQ(number->SetCachedValue(0x1000, ePMLType_BitSet), 0u);
    EXPECT_EQ(number->SetCachedValue(0x2000, ePMLType_BitSet), 1u);
    uint32_t value = 0;
    uint8_t type = 0;
    number->GetCachedValue(value, type);
    EXPECT_EQ(value, 0x2000u);
    number->ClearChanged();
    EXPECT_EQ(number->Changed(), 0u);
    EXPECT_TRUE(number->IdentifierEquals(kStatusId));
    EXPECT_FALSE(number->IdentifierEquals(kModelId));

    auto text = Make(kModelId, ePMLType_Text, 1);
    // The cast is valid only because the text type makes CreatePMLObject build a string object; a
    // numeric type here would be undefined behaviour.
    auto* stringObject = static_cast<CPMLStringObject*>(text.get());
    EXPECT_EQ(stringObject->SetCachedText(Text("Ready"), ePMLType_Text), 0u);
    // The cached text is cut to fit, leaving room for a terminating zero, whereas GetString fails
    // when the value is too long.
    Bytes buffer(4);
    text->GetCachedText(buffer, type);
    EXPECT_EQ(buffer, (Bytes {'R', 'e', 'a', 0}));
}

TEST_F(CPMLObjectTest, AReadAnswersWhatItFetchedWhileTrapsStoreOtherValues)
{
    // The printer answers 5 to every get while, as on the worker, trapped 9s
    // keep landing in the cache.
    constexpr int kReads = 100000;
    auto object = Make(kStatusId, ePMLType_BitSet, 5);
    // Queued before the thread starts, because the reply queue has no lock. Afterwards only the
    // reading thread touches the printer.
    for (int i = 0; i < kReads; ++i)
        printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {5}));
    std::atomic<bool> done {false};
    std::thread traps([&] {
        while (!done)
            object->SetCachedValue(9, object->CachedType());
    });
    int wrong = 0;
    for (int i = 0; i < kReads; ++i) {
        uint32_t value = 0;
        uint8_t type = 0;
        // Mismatches are counted instead of asserted: an early return would destroy a thread that
        // is still joinable, which ends the process.
        if (object->GetValue(value, type) != 0 || value != 5 || type != ePMLType_BitSet) ++wrong;
    }
    // Must precede join, as the thread loops until it sees the flag.
    done = true;
    traps.join();
    EXPECT_EQ(wrong, 0);
}

TEST(CPMLObjectQueueTest, ObjectRequestsTravelThroughTheBusManager)
{
    CBusMan manager;
    ASSERT_EQ(manager.Start(), 1);
    CFakePrinter printer(&manager);
    CPMLValueCodec codec;
    CNotifier pml(1);
    auto object = CreatePMLObject(kStatusId, ePMLType_BitSet, 5, 10, &printer, &codec, &pml);
    printer.replies.push_back(Reply(kStatusId, ePMLType_BitSet, {0x08}));
    uint32_t value = 0;
    uint8_t type = 0;
    EXPECT_EQ(object->GetValue(value, type), 0);
    EXPECT_EQ(value, 8u);
    EXPECT_EQ(object->GetValue(value, type), -1);  // no reply scripted: the request fails
    // Destroyed while the manager still runs, so a request from the destructor would still be
    // carried out.
    object.reset();
    manager.Stop(false);
}

// The record has no padding: command at 0, 64 identifier bytes from 1, their length at 65, 256
// value bytes from 69, the value length at 325, the type at 329 and the command copy at 330, 331
// bytes in all. The length -9 appears as F7 FF FF FF.
TEST(PMLObjectRequestTest, RecordLayoutIsPackedLittleEndian)
{
    PMLObjectRequest record;
    record.command = ePMLCommand_Set;
    record.commandCopy = ePMLCommand_Set;
    record.identifier[0] = 1;
    record.identifier[63] = 0x3F;
    record.identifierLength = 0x01020304;
    record.value[0] = 0xAA;
    record.value[255] = 0xBB;
    record.valueLength = -9;
    record.valueType = ePMLType_BitSet;
    Bytes bytes;
    kv::platform::ByteWriter writer(bytes);
    PutPMLObjectRequest(record, writer);
    ASSERT_EQ(bytes.size(), 331u);
    ASSERT_EQ(kPMLObjectRequestSize, 331u);
    const struct {
        size_t offset;
        Bytes bytes;
    } fields[] = {
        {0, {0x04, 0x01}},
        {64, {0x3F, 0x04, 0x03, 0x02, 0x01, 0xAA}},
        {324, {0xBB, 0xF7, 0xFF, 0xFF, 0xFF, 0x08, 0x04}},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.offset);
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<ptrdiff_t>(field.offset),
                      bytes.begin() + static_cast<ptrdiff_t>(field.offset + field.bytes.size())),
            field.bytes);
    }

    PMLObjectRequest read;
    kv::platform::ByteReader reader(bytes);
    ASSERT_TRUE(GetPMLObjectRequest(reader, read));
    // Writing the record again and comparing bytes covers every field, the zero ones included.
    Bytes again;
    kv::platform::ByteWriter rewriter(again);
    PutPMLObjectRequest(read, rewriter);
    EXPECT_EQ(again, bytes);

    for (size_t size = 0; size < kPMLObjectRequestSize; ++size) {
        kv::platform::ByteReader truncated(std::span(bytes.data(), size));
        ASSERT_FALSE(GetPMLObjectRequest(truncated, read)) << size;
        // A read that fails must consume nothing, so the reader still has all its bytes.
        ASSERT_EQ(truncated.remaining(), size);
    }
}

TEST(PMLObjectRequestTest, AnswersAreCheckedBeforeUse)
{
    CFakePrinter mechanism;
    CBusRequest request(nullptr, 0, 1024, &mechanism, nullptr, nullptr, eBusRequest_Object);
    ASSERT_TRUE(BuildObjectRequest(request, ePMLCommand_Get, kStatusId, {}, ePMLType_BitSet));
    // The limits are the field sizes: 65 identifier bytes and 257 value bytes are each one too
    // many.
    EXPECT_FALSE(BuildObjectRequest(request, ePMLCommand_Get, Bytes(65, 1), {}, 0));
    EXPECT_FALSE(BuildObjectRequest(request, ePMLCommand_Set, kStatusId, Bytes(257, 1), 0));

    // Replaces the request's payload with a record as a mechanism would leave it, letting the two
    // command bytes and the length be set independently.
    const auto answer = [&](uint8_t command, uint8_t copy, int32_t length) {
        PMLObjectRequest record;
        record.command = command;
        record.commandCopy = copy;
        record.valueLength = length;
        record.value = {};
        record.value[0] = 0x42;
        Bytes bytes;
        kv::platform::ByteWriter writer(bytes);
        PutPMLObjectRequest(record, writer);
        EXPECT_TRUE(request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size())));
    };
    Bytes output(4);
    uint32_t length = 0;
    uint8_t type = 0;
    answer(ePMLCommand_Get, ePMLCommand_Get, 4);
    EXPECT_TRUE(ReadObjectAnswer(request, ePMLCommand_Get, output, length, type));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(output[0], 0x42);
    // The answer is still the good one; it is refused because the caller asks about another
    // command.
    EXPECT_FALSE(ReadObjectAnswer(request, ePMLCommand_Set, output, length, type));
    answer(ePMLCommand_Get, ePMLCommand_Set, 4);
    EXPECT_FALSE(ReadObjectAnswer(request, ePMLCommand_Get, output, length, type));
    // Five bytes do not fit the four-byte output, and the negative length below stands for a
    // failed request.
    answer(ePMLCommand_Get, ePMLCommand_Get, 5);
    EXPECT_FALSE(ReadObjectAnswer(request, ePMLCommand_Get, output, length, type));
    answer(ePMLCommand_Get, ePMLCommand_Get, -9);
    EXPECT_FALSE(ReadObjectAnswer(request, ePMLCommand_Get, output, length, type));
    const uint8_t drain[] = {kTrapDrainPayload[0], kTrapDrainPayload[1]};
    // Two bytes are not a whole record, so such a payload must not be read as an answer.
    ASSERT_TRUE(request.SetPayload(drain, 2));
    EXPECT_FALSE(ReadObjectAnswer(request, ePMLCommand_Get, output, length, type));
}
