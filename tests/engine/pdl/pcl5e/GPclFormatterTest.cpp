#include "engine/pdl/pcl5e/GPclFormatter.h"

#include "engine/pdl/pcl5e/PclStream.h"
#include "tests/engine/pdl/XLTestSink.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Arguments = std::vector<std::pair<char, int32_t>>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A run of `tpl` with `arguments` into a fresh stream: its bytes, or nothing
// when the run was refused (the stream must then have received nothing).
std::optional<Bytes> written(const char* tpl, const Arguments& arguments)
{
    XLTestSink sink;
    XLStreamPtr stream(PclCreateStream(8192, &sink, 0));
    GPclFormatter formatter(stream.get());
    formatter.setTemplate(tpl);
    for (const auto& [letter, value] : arguments)
        formatter.setArgument(letter, value);
    const uint32_t count = formatter.write();
    PclFlushStream(stream.get());
    if (count == GPclFormatter::kRefused) {
        EXPECT_TRUE(sink.bytes.empty());
        EXPECT_EQ(stream->totalWritten, 0);
        return std::nullopt;
    }
    EXPECT_EQ(count, sink.bytes.size());
    EXPECT_EQ(formatter.templateText(), tpl);
    return sink.bytes;
}

struct TemplateCase {
    const char* tpl;
    Arguments arguments;
    std::optional<Bytes> expected;  // nothing: the run is refused
};

const TemplateCase kTemplateCases[] = {
    // Literal bytes, hexadecimal escapes and the two one-byte codes.
    {"#1B%%B", {}, Bytes {0x1B, '%', 'B'}},
    {"#1b#1B#zz%0", {}, Bytes {0x1B, 0x1B, 0x00, 0x00}},
    // Decimal text.
    {"LA1,%fA%A0", {{'A', 4}}, text("LA1,4")},
    {"LA1,%fA%A0", {{'A', -7}}, text("LA1,-7")},
    {"%fA%A3", {{'A', 5}}, text("005")},
    {"%fA%A3", {{'A', 12345}}, text("12345")},
    {"%fA%A3", {{'A', -5}}, text("0-5")},
    {"[%fA%A8]", {{'A', 5}}, text("[]")},
    // Fixed point: four truncated fraction digits, cut to the width.
    {"%fA 10000/%F6", {{'A', 12345}}, text("1.2345")},
    {"%fA 10000/%F6", {{'A', 5}}, text("0.0005")},
    {"%fA 10000/%F6", {{'A', -2500}}, text("-0.2500")},
    {"%fA 10000/%F6", {{'A', 1234567}}, text("123.4567")},
    {"%f7 10/%F2", {}, text("0.69")},
    {"%fA%F0", {{'A', 3}}, text("3.")},
    {"PW%fA24/1 1000/+%F3", {{'A', 2}}, text("PW0.084")},
    {"LT1,%fA25*B/%F2,1", {{'A', 30}, {'B', 600}}, text("LT1,1.25,1")},
    {"%f12000 25 2/A+25/i25*/%F2", {{'A', 600}}, text("20.00")},
    {"%fCE0.46*-%A0", {{'C', 100}, {'E', 10}}, text("95")},
    {"%f1016A/1 10000/+%F6", {{'A', 600}}, text("1.6934")},
    // The vector language's number coding, low digit first.
    {"PE=<%fA%G0%fB%G0;", {{'A', 0}, {'B', -1}}, join({text("PE=<"), Bytes {191, 194}, text(";")})},
    {"PE=<%fA%G0%fB%G0;", {{'A', 100}, {'B', -1}}, join({text("PE=<"), Bytes {71, 194, 194}, text(";")})},
    {"%fA%G1", {{'A', 3}}, Bytes {191 + 12}},
    // Binary, big- and little-endian.
    {"%fC%I2", {{'C', 258}}, Bytes {0x01, 0x02}},
    {"%fE%H1", {{'E', 511}}, Bytes {0xFF}},
    {"%fA%I0%fA%H4", {{'A', 0x01020304}}, Bytes {1, 2, 3, 4, 4, 3, 2, 1}},
    {"[%fA%I9]", {{'A', 7}}, text("[]")},
    // Direct forms, as the same value through %f.
    {"%A%A0,%300%I2", {{'A', 42}}, join({text("42,"), Bytes {0x01, 0x2C}})},
    {"%fA%s|", {{'A', 9}}, text("|")},
    // Conditionals: the truncated value decides.
    {"%i1 2/%s<yes>%e<no>%E.", {}, text("<no>.")},
    {"%i3 2/%s<yes>%e<no>%E.", {}, text("<yes>.")},
    {"%iA%A0<%i0%s>%e%%>%E>%e<no>%E", {{'A', 1}}, text("1<%>>")},
    {"%iA%s<yes>%E.", {{'A', 0}}, text(".")},
    // Conversions saturate; NaN gives 0.
    {"%fAA*A*%A0", {{'A', 100000}}, text("2147483647")},
    {"%f0A-A*A*%A0", {{'A', 100000}}, text("-2147483648")},
    {"%fAA*A*A*A*A*A*A*AA*A*A*A*A*A*A*-%A0", {{'A', 100000}}, text("0")},
    {"%fAA*A*%F2", {{'A', 100000}}, text("2147483647.00")},
    // Refused: nothing at all is written, not even the bytes before the fault.
    {"x%f+%A0", {}, std::nullopt},
    {"x%f1 0/%A0", {}, std::nullopt},
    {"x%fJ%A0", {}, std::nullopt},
    {"x%fa%A0", {}, std::nullopt},
    {"x%f1 2", {}, std::nullopt},
    {"x%f1%", {}, std::nullopt},
    {"x%f1%A", {}, std::nullopt},
    {"x%fA%F?", {}, std::nullopt},
    {"x%fA%G-", {}, std::nullopt},
    {"x%fA%?0", {}, std::nullopt},
    {"x%q", {}, std::nullopt},
    {"x%", {}, std::nullopt},
    {"x#1", {}, std::nullopt},
    {"x%J%A0", {}, std::nullopt},
    {"x%12x%A0", {}, std::nullopt},
};

TEST(GPclFormatterTest, TemplatesProduceTheirBytesOrNothing)
{
    for (const TemplateCase& c : kTemplateCases) {
        SCOPED_TRACE(c.tpl);
        EXPECT_EQ(written(c.tpl, c.arguments), c.expected);
    }
}

TEST(GPclFormatterTest, StackHoldsAHundredValues)
{
    std::string full = "%f";
    for (int i = 0; i < GPclFormatter::kStackSize; ++i)
        full += "1 ";
    std::string over = full + "1 %A0";
    full += "%A0";
    EXPECT_EQ(written(full.c_str(), {}), text("1"));
    EXPECT_EQ(written(over.c_str(), {}), std::nullopt);
}

TEST(GPclFormatterTest, RunAgainWithNewArgumentsKeepsTheTemplate)
{
    XLTestSink sink;
    XLStreamPtr stream(PclCreateStream(8192, &sink, 0));
    GPclFormatter formatter(stream.get());
    formatter.setTemplate("PU%fA%A0,%fB%A0");
    formatter.setArguments(10, 20);
    EXPECT_EQ(formatter.write(), 7u);
    formatter.setArguments(-3, 400);
    EXPECT_EQ(formatter.write(), 8u);
    PclFlushStream(stream.get());
    EXPECT_EQ(sink.bytes, text("PU10,20PU-3,400"));
}

TEST(GPclFormatterTest, FormatFillsOnlyTheCountedBytes)
{
    GPclFormatter formatter;
    formatter.setTemplate("LA1,%fA%A0");
    formatter.setArgument('A', 4);
    Bytes buffer(8, 0xEE);
    ASSERT_EQ(formatter.format(buffer.data(), static_cast<uint32_t>(buffer.size())), 5u);
    EXPECT_EQ(buffer, join({text("LA1,4"), Bytes {0xEE, 0xEE, 0xEE}}));
    // One byte short of what the template makes.
    EXPECT_EQ(formatter.format(buffer.data(), 4), GPclFormatter::kRefused);
    EXPECT_EQ(formatter.format(nullptr, 100), GPclFormatter::kRefused);
}

// A run that has to drain the buffer hands the sink only the bytes before
// it, so that a fault later in the run still takes all of its own back.
TEST(GPclFormatterTest, RefusedRunLeavesNoBytesAfterTheBufferDrained)
{
    XLTestSink sink;
    XLStreamPtr stream(PclCreateStream(8, &sink, 0));
    PclWriteBytes(stream.get(), text("ABCDEF").data(), 6);
    GPclFormatter formatter(stream.get());
    formatter.setTemplate("123456%f+%A0");
    EXPECT_EQ(formatter.write(), GPclFormatter::kRefused);
    formatter.setTemplate("1234567");
    EXPECT_EQ(formatter.write(), 7u);
    // A run larger than the whole buffer cannot be taken back once drained.
    formatter.setTemplate("123456789");
    EXPECT_EQ(formatter.write(), GPclFormatter::kRefused);
    PclFlushStream(stream.get());
    EXPECT_EQ(sink.bytes, text("ABCDEF1234567"));
    EXPECT_EQ(stream->totalWritten, 13);
}

// A stopped stream drops the bytes; the run still counts them.
TEST(GPclFormatterTest, StreamInErrorDropsButCounts)
{
    XLTestSink sink;
    XLStreamPtr stream(PclCreateStream(64, &sink, 0));
    stream->errorCode = kXLFlushFailed;
    GPclFormatter formatter(stream.get());
    formatter.setTemplate("IW%fA%A0");
    formatter.setArgument('A', 123);
    EXPECT_EQ(formatter.write(), 5u);
    EXPECT_EQ(stream->totalWritten, 0);
}

TEST(PclStreamTest, BytesCrossBufferBoundariesInOrder)
{
    XLTestSink sink;
    XLStreamPtr stream(PclCreateStream(4, &sink, 7));
    const Bytes data = text("0123456789");
    PclWriteBytes(stream.get(), data.data(), 6);
    PclWriteByte(stream.get(), '6');
    PclWriteBytes(stream.get(), data.data() + 7, 3);
    PclReserve(stream.get(), 100);
    PclFlushStream(stream.get());
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(sink.calls, (std::vector<int32_t> {4, 4, 2}));
    EXPECT_EQ(sink.userValues.front(), 7);
    EXPECT_EQ(PclFreeStream(stream.release()), 10);
}

TEST(PclStreamTest, CreationNeedsASinkAndASize)
{
    XLTestSink sink;
    EXPECT_EQ(PclCreateStream(0, &sink, 0), nullptr);
    EXPECT_EQ(PclCreateStream(16, nullptr, 0), nullptr);
}

// A sink that leaves the buffer full stops the stream instead of letting a
// write run past its end.
TEST(PclStreamTest, SinkThatKeepsTheBufferStopsTheStream)
{
    XLTestSink sink;
    sink.resets = false;
    XLStreamPtr stream(PclCreateStream(4, &sink, 0));
    const Bytes data = text("0123456789");
    PclWriteBytes(stream.get(), data.data(), data.size());
    PclWriteByte(stream.get(), 'x');
    EXPECT_EQ(stream->errorCode, kXLBufferOverflow);
    EXPECT_EQ(stream->totalWritten, 4);
    EXPECT_EQ(sink.bytes, text("0123"));
}

}  // namespace
