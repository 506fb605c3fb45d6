/*
 * Tests the commands that carry raw bytes for a target or the index of a header. They are stored
 * to bytes, compared with a form spelled out by hand, restored and compared again, and then sent
 * to a logging device. Much of the rest concerns who owns the bytes: a command borrows the
 * caller's buffer when built, owns its bytes after a restore or ownData, and passes that trait on
 * to its copies. The last test runs the whole path from sink to target to command to device.
 */
#include "engine/commands/GDownloadHeaderCommand.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/foundation/GOutputSinkHolder.h"
#include "engine/foundation/GPassThroughSink.h"
#include "engine/foundation/GPassThroughTarget.h"
#include "engine/foundation/MHandle.h"

#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/commands/StoredCommandBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::test::bin;
using kv::test::commandHeader;
using kv::test::hex;
using kv::test::leWord;
using kv::test::restoredCommand;
using kv::test::storedCommand;
using kv::test::u16;

using kv::test::kNoKey;
// At namespace scope, so commands that merely borrow these bytes stay valid in whichever test
// builds them.
const uint8_t kThreeBytes[] = {0x1B, 0x45, 0x80};

TEST(PassThroughCommandTest, StoredFormsAreExactAndRoundTrip)
{
    const struct {
        const char* name;
        const uint8_t* data;
        uint16_t length;
        RWClassID target;
        // What follows the common command header: a version word, the length and the target as
        // 16-bit values, then the bytes. Three bytes give 4 + 2 + 2 + 3 = 11 bytes, no bytes give
        // 8.
        std::string fields;
    } cases[] = {
        {"three bytes", kThreeBytes, 3, 767, leWord(1) + u16(3) + u16(767) + bin({0x1B, 0x45, 0x80})},
        {"no bytes", nullptr, 0, 768, leWord(1) + u16(0) + u16(768)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPassThroughCommand command(c.data, c.length, c.target, kNoKey);
        command.setSerialNumber(3);
        const std::string bytes = storedCommand(command);
        EXPECT_EQ(bytes, commandHeader(608, 3) + c.fields) << hex(bytes);
        // binaryStoreSize leaves out the first 6 bytes, which are the four-byte file marker and
        // the two-byte class ID.
        EXPECT_EQ(bytes.size(), 6 + command.binaryStoreSize());

        const auto back = restoredCommand(bytes);
        ASSERT_NE(back, nullptr);
        const auto& restored = static_cast<const GPassThroughCommand&>(*back);
        EXPECT_EQ(restored.length(), c.length);
        EXPECT_EQ(restored.generatorClassID(), c.target);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(restored.data()), restored.length()),
            std::string(reinterpret_cast<const char*>(c.data), c.length));
        // A restore has no caller's buffer to borrow, so it allocates its own; with length 0 there
        // is nothing to allocate and the command owns nothing.
        EXPECT_EQ(restored.ownsData(), c.length != 0 ? 1 : 0);
        // Saving the restored command again must give identical bytes, so ownership leaves no
        // trace in the stored form.
        EXPECT_EQ(storedCommand(restored), bytes);
        if (c.length == 0) {
            EXPECT_EQ(restored.data(), nullptr);
            // Neither side owns data here, so the ownership difference that separates the
            // three-byte pair does not arise.
            EXPECT_TRUE(restored.isEquivalent(&command));
        } else {
            // Ownership takes part in equivalence.
            EXPECT_FALSE(restored.isEquivalent(&command));
            // A copy of an owning command owns its bytes too, which puts both sides on equal terms
            // and makes them equivalent.
            const std::unique_ptr<MPersistentObject> again(restored.copy());
            EXPECT_TRUE(again->isEquivalent(&restored));
        }
    }
}

TEST(PassThroughCommandTest, EquivalenceNeedsTheSameTargetLengthAndBytes)
{
    const uint8_t same[] = {0x1B, 0x45, 0x80};
    const uint8_t other[] = {0x1B, 0x45, 0x81};
    const GPassThroughCommand command(kThreeBytes, 3, 767, kNoKey);
    // The candidates borrow their data just as command does, so a case differs from it only in
    // what its name says. The first one holds equal bytes at another address, which shows that
    // contents are compared and not pointers.
    const struct {
        const char* name;
        GPassThroughCommand candidate;
        bool equivalent;
    } cases[] = {
        {"equal bytes elsewhere", GPassThroughCommand(same, 3, 767, kNoKey), true},
        {"the same bytes", GPassThroughCommand(kThreeBytes, 3, 767, kNoKey), true},
        {"another target", GPassThroughCommand(kThreeBytes, 3, 768, kNoKey), false},
        {"shorter", GPassThroughCommand(kThreeBytes, 2, 767, kNoKey), false},
        {"another byte", GPassThroughCommand(other, 3, 767, kNoKey), false},
        {"no data", GPassThroughCommand(nullptr, 0, 767, kNoKey), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command.isEquivalent(&c.candidate), c.equivalent);
        // Asked from the other side as well, since equivalence has to be symmetric.
        EXPECT_EQ(c.candidate.isEquivalent(&command), c.equivalent);
    }
    // A command of another class is no match, whatever its fields hold.
    const GDownloadHeaderCommand header(7, kNoKey);
    EXPECT_FALSE(command.isEquivalent(&header));
}

TEST(PassThroughCommandTest, ACopyOfAnOwningCommandOutlivesItsSource)
{
    // The temporary only borrows kThreeBytes. Storing and restoring it is what yields a command
    // that owns its data.
    const std::string bytes = storedCommand(GPassThroughCommand(kThreeBytes, 3, 788, kNoKey));
    auto source = restoredCommand(bytes);
    ASSERT_NE(source, nullptr);
    std::unique_ptr<GPassThroughCommand> copy(static_cast<GPassThroughCommand*>(source->copy()));
    {
        // Destroying a copy leaves the source's bytes intact.
        const GPassThroughCommand second(*copy);
    }
    // Had the copies shared one buffer, the end of second would have released it and this read
    // would touch freed memory.
    EXPECT_EQ(static_cast<GPassThroughCommand&>(*source).data()[2], 0x80);
    // The source goes before the copy is read, so the checks below pass only if the copy holds
    // bytes of its own.
    source.reset();
    EXPECT_EQ(copy->length(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->data()), 3), bin({0x1B, 0x45, 0x80}));

    // A borrowing copy borrows; assignment drops the bytes it owned.
    GPassThroughCommand borrowing(kThreeBytes, 3, 767, kNoKey);
    // Copying follows the source: a borrowing command hands on the same pointer and no ownership.
    const GPassThroughCommand borrowedCopy(borrowing);
    EXPECT_EQ(borrowedCopy.data(), kThreeBytes);
    EXPECT_EQ(borrowedCopy.ownsData(), 0);
    *copy = borrowing;
    EXPECT_EQ(copy->data(), kThreeBytes);
    EXPECT_EQ(copy->ownsData(), 0);
    *copy = *copy;
    // The assignment brought 767 over from borrowing, replacing the 788 that copy was restored
    // with, and assigning the command to itself leaves it in place.
    EXPECT_EQ(copy->generatorClassID(), 767);
}

TEST(PassThroughCommandTest, OwnDataKeepsTheBytesAfterTheCallersBufferChanges)
{
    // A command kept beyond the call that made it used to go on reading the
    // caller's buffer, which the pass-through sink reuses for its next block.
    uint8_t buffer[] = {1, 2, 3};
    GPassThroughCommand command(buffer, 3, 767, kNoKey);
    // Replaces the borrowed pointer with a private copy, so the write to buffer[0] below no longer
    // reaches the command.
    command.ownData();
    EXPECT_EQ(command.ownsData(), 1);
    EXPECT_NE(command.data(), buffer);
    buffer[0] = 9;
    EXPECT_EQ(command.data()[0], 1);
    const uint8_t* owned = command.data();
    command.ownData();
    // A second call finds the data already owned and keeps the same buffer, so pointers taken from
    // data() stay good across it.
    EXPECT_EQ(command.data(), owned);

    GPassThroughCommand empty(nullptr, 0, 767, kNoKey);
    // With no bytes there is nothing to copy, and the command goes on reporting that it owns
    // nothing.
    empty.ownData();
    EXPECT_EQ(empty.ownsData(), 0);
}

TEST(PassThroughCommandTest, DamagedStoredCommandsFailWithoutAnObject)
{
    const std::string bytes = storedCommand(GPassThroughCommand(kThreeBytes, 3, 767, kNoKey));
    // Tries each proper prefix, from the empty string to one byte short of the whole. A cut in the
    // header, in a field or in the data must give null and not a half-filled command.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(restoredCommand(bytes.substr(0, n)), nullptr);
    }
}

TEST(PassThroughCommandTest, AnotherVersionKeepsTheFields)
{
    // Version 2, then nothing of this class's part.
    const auto passThrough = restoredCommand(commandHeader(608, 3) + leWord(2));
    ASSERT_NE(passThrough, nullptr);
    // The fields keep what the default constructor gave them: length 0 here and header index 0
    // below. The input ends right after the version word, so a read beyond it would run out of
    // bytes.
    EXPECT_EQ(static_cast<const GPassThroughCommand&>(*passThrough).length(), 0);
    const auto header = restoredCommand(commandHeader(610, 3) + leWord(2));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(static_cast<const GDownloadHeaderCommand&>(*header).headerIndex(), 0);
}

TEST(PassThroughCommandTest, DownloadHeaderStoresItsIndex)
{
    GDownloadHeaderCommand command(7, kNoKey);
    command.setSerialNumber(4);
    const std::string bytes = storedCommand(command);
    // After the header come the version word 1 and the index 7, each a 32-bit little-endian word.
    EXPECT_EQ(bytes, commandHeader(610, 4) + leWord(1) + leWord(7)) << hex(bytes);
    EXPECT_EQ(bytes.size(), 6 + command.binaryStoreSize());
    const auto back = restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<const GDownloadHeaderCommand&>(*back).headerIndex(), 7);
    // This command has no data to own, so unlike a pass-through command with bytes, the restored
    // one is equivalent to its source at once.
    EXPECT_TRUE(back->isEquivalent(&command));
    EXPECT_FALSE(GDownloadHeaderCommand(8, kNoKey).isEquivalent(&command));
    EXPECT_EQ(storedCommand(*back), bytes);
}

TEST(PassThroughCommandTest, BothCommandsCallTheirOwnHooks)
{
    kv::test::HookLog device;
    // An arbitrary nonzero answer, so that accept returning 5 shows the hook's status came back
    // unchanged.
    device.status = 5;
    GPassThroughCommand passThrough(kThreeBytes, 3, 767, kNoKey);
    GDownloadHeaderCommand header(2, kNoKey);
    EXPECT_EQ(passThrough.accept(&device), 5);
    EXPECT_EQ(header.accept(&device), 5);
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0].hook, "PassThrough");
    // The hook gets the command itself and not a copy, hence the comparison by address.
    EXPECT_EQ(device.calls[0].command, &passThrough);
    EXPECT_EQ(device.calls[1].hook, "DownloadHeader");
    EXPECT_EQ(device.calls[1].command, &header);
    for (const MPersistentObject* c :
        {static_cast<const MPersistentObject*>(&passThrough), static_cast<const MPersistentObject*>(&header)}) {
        // isKindOf has to hold for the object's own class as well as for its bases.
        EXPECT_TRUE(c->isKindOf(c->isA()));
        EXPECT_TRUE(c->isKindOf(ClassID::GCommand));
        EXPECT_TRUE(c->isKindOf(ClassID::MPersistentObject));
    }
}

// Turns each block the sink hands on into one pass-through command and sends
// it to a device at once, as the job context does; the device keeps a copy
// of the bytes each command carried.
class CommandMakingTarget final : public GPassThroughTarget, public kv::test::HookLog {
public:
    // The sink calls this with a block that is valid during the call. The command borrows it,
    // which is enough because accept runs the hook below before returning. The handle then lets go
    // of the command, and the hook's status goes back to the sink.
    uint16_t passThrough(const void* bytes, uint16_t length, RWClassID classID, int, int, int) override
    {
        const MHandle<GPassThroughCommand> command(
            new GPassThroughCommand(static_cast<const uint8_t*>(bytes), length, classID, 0));
        return command->accept(this);
    }
    uint16_t visitPassThroughCommand(GPassThroughCommand* command) override
    {
        // Copies the bytes out into a string, since the command and the block it borrows do not
        // last beyond this call.
        received.push_back({command->generatorClassID(),
            std::string(reinterpret_cast<const char*>(command->data()), command->length())});
        return 0;
    }
    struct Received {
        RWClassID target;
        std::string bytes;
        // Lets the test compare whole vectors of received blocks in one expectation.
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> received;
};

TEST(PassThroughCommandTest, TheSinkBatchesBlocksIntoOneCommandPerTarget)
{
    // Declared before the holder, so it is destroyed after it and the attached sink does not lose
    // its target first.
    CommandMakingTarget target;
    GOutputSinkHolder holder;
    (void)holder.attach(new GPassThroughSink, &target);
    const auto write = [&](const std::string& bytes, RWClassID classID) {
        return holder.write(bytes.data(), static_cast<uint32_t>(bytes.size()), classID, 0);
    };
    // The literal is split because a hex escape takes in as many hex digits as follow: written
    // together, \x1BE would be read as one escape and not as the byte 0x1B and the letter E.
    ASSERT_EQ(write("\x1B"
                    "E",
                  767),
        0);
    ASSERT_EQ(write("abc", 767), 0);
    // Both writes are for 767, so the sink has gathered them and handed nothing on yet.
    EXPECT_TRUE(target.received.empty());
    // Another generator's bytes close the batch gathered so far.
    ASSERT_EQ(write("%!", 768), 0);
    ASSERT_EQ(holder.flush(), 0);
    // A block this large reaches the target without a flush after it, and as one piece.
    const std::string large(6000, 'x');
    ASSERT_EQ(write(large, 767), 0);
    // Four writes give three commands: the first two joined as five bytes for 767, the 768 block
    // sent by flush, and the large block.
    EXPECT_EQ(target.received,
        (std::vector<CommandMakingTarget::Received> {{767,
                                                         "\x1B"
                                                         "Eabc"},
            {768, "%!"}, {767, large}}));
}

}  // namespace
