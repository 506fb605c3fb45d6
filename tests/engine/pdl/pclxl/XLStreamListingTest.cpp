/*
 * Writes a short session through a 16-byte buffer and decodes the collected bytes with pxldump,
 * then compares the listing with the operators in the order they were written. This checks the
 * writer against a separate reader, including operators followed by raw data, whose lengths must
 * be right for the decoder to find the next operator.
 */
#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "tools/pxldump/PxlDecoder.h"

#include "tests/engine/pdl/XLTestSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The writer's output read back by pxldump's own reader of the binding: a
// session across several small buffers lists as the operators written.
TEST(XLStreamListingTest, ASessionWrittenThroughSmallBuffersListsOperatorByOperator)
{
    XLTestSink sink;
    XLStreamPtr stream(XLCreateStream(16, &sink, 0));
    XLStream* s = stream.get();
    const char comment[] = " test";
    XLWriteStreamHeader(s, 2, 0, comment, std::strlen(comment));
    XLBeginSession(s, 600, 600, 0, 0);
    XLOpenDataSource(s, 0, 0);
    XLSetBrushSourceRGB(s, 255, 0, 0);
    XLNewPath(s);
    XLSetCursor(s, 10, 20);
    XLLineRelPath(s, 2, 0);
    // The length must match the four raw bytes written next; the listing shows them as data(4).
    XLWriteDataLength(s, 4);
    const uint8_t points[] = {5, 0, 0xFB, 0xFF};
    XLWriteRawBytes(s, points, 4);
    XLArcPath(s, 0, 0, 100, 50, 100, 25, 0, 25, 1);
    XLPaintPath(s);
    // One pair, so the length is 8 + 4 = 12, and the two raw values after it complete the data.
    XLScanLineRel(s, 3, 4, 1);
    XLWriteRawUInt16(s, 1);
    XLWriteRawUInt16(s, 2);
    XLVendorUnique0002(s, 1);
    XLEndPage(s, 1);
    XLCloseDataSource(s);
    XLEndSession(s);
    // Has to come before the sink is read, as the last operators may still be in the buffer.
    XLFlushStream(s);

    std::string listing;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(sink.bytes.data(), sink.bytes.size(), listing, error))
        << error.offset << ": " << error.message;
    EXPECT_EQ(listing,
        "StreamHeader \") KV-PCL XL;2;0;Comment test\"\n"
        "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(0)\n"
        "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(0)\n"
        "SetBrushSource RGBColor=ubyte_array(3)[255,0,0]\n"
        "NewPath\n"
        "SetCursor Point=sint16_xy(10,20)\n"
        "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(0) data(4)\n"
        "ArcPath BoundingBox=sint16_box(0,0,100,50) StartPoint=sint16_xy(100,25) EndPoint=sint16_xy(0,25) "
        "ArcDirection=ubyte(1)\n"
        "PaintPath\n"
        "ScanLineRel data(12)\n"
        "VendorUnique VUExtension=uint32(0x6b760002) VUAttr1=ubyte(1)\n"
        "EndPage PageCopies=uint16(1)\n"
        "CloseDataSource\n"
        "EndSession\n");
}

}  // namespace
