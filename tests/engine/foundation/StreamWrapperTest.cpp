/*
 * Checks the memory and file stream wrappers by writing through an output wrapper and then reading
 * the bytes back or inspecting them. The kind number picks the encoding, so writer and reader must
 * be given the same one. Failure shows in the state of the wrapped stream, while an unknown kind
 * gives no stream at all.
 */
#include "engine/foundation/GInputStream.h"
#include "engine/foundation/GOutputStream.h"

#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

TEST(StreamWrapperTest, EveryKnownKindRoundTripsThroughMemory)
{
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        std::vector<char> block(256, 0);
        GOutputStream out(block.data(), block.size(), kind);
        ASSERT_NE(out.stream(), nullptr);
        const int32_t start = out.position();
        const GPersistableLong value(123456);
        *out.stream() << static_cast<const RWCollectable*>(&value);
        out.stream()->flush();
        ASSERT_TRUE(out.stream()->good());
        const int32_t end = out.position();
        ASSERT_GT(end, start);

        // The reader gets just the bytes written, not the whole block, so ending at the same
        // position shows that it consumed exactly what the writer produced.
        GInputStream in(block.data(), static_cast<size_t>(end), kind);
        ASSERT_NE(in.stream(), nullptr);
        GPersistableLong* back = nullptr;
        *in.stream() >> back;
        // Takes ownership before the assertion, which returns early on failure.
        std::unique_ptr<GPersistableLong> owned(back);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->value(), 123456);
        EXPECT_EQ(in.position(), end);
    }
}

TEST(StreamWrapperTest, AFullMemoryBlockFailsTheStream)
{
    // Four bytes hold one 32-bit value. The second write fails and leaves the first intact, low
    // byte first as 1, 0, 0, 0.
    std::vector<char> block(4, 0);
    GOutputStream out(block.data(), block.size(), 1);
    *out.stream() << uint32_t(1);
    EXPECT_TRUE(out.stream()->good());
    *out.stream() << uint32_t(2);
    EXPECT_FALSE(out.stream()->good());
    EXPECT_EQ(std::vector<char>({1, 0, 0, 0}), block);
}

TEST(StreamWrapperTest, AnUnknownKindHasNoStream)
{
    char block[8] = {};
    EXPECT_EQ(GOutputStream(block, sizeof block, 3).stream(), nullptr);
    EXPECT_EQ(GInputStream(block, sizeof block, -1).stream(), nullptr);
}

TEST(StreamWrapperTest, FilesAreTruncatedAndMissingFilesFail)
{
    kv::test::TempStateRoot root;
    const auto path = root.path() / "object.bin";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the wrapper opens the file.
    std::ofstream(path) << "old content that is longer";
    const RWWString name(kv::platform::utf8ToUtf16(path.string()));
    {
        GOutputStream out(name, 1);
        *out.stream() << uint16_t(0x0102);
        out.stream()->flush();
    }
    EXPECT_EQ(std::filesystem::file_size(path), 2u);

    GInputStream in(RWWString(kv::platform::utf8ToUtf16((root.path() / "none.bin").string())), 1);
    // A missing file still yields a stream object; the failure shows in its state.
    ASSERT_NE(in.stream(), nullptr);
    uint16_t value = 0;
    *in.stream() >> value;
    EXPECT_FALSE(in.stream()->good());
}

}  // namespace
