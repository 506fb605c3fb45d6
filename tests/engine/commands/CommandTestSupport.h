#pragma once
#include "engine/commands/GCommand.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GOutputChannel.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::test {

// A wide string as stored in a file: the count, then UTF-16LE characters.
inline std::string wide(const std::u16string& s)
{
    std::string out = u32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s)
        out += u16(static_cast<uint16_t>(c));
    return out;
}

// The root part: version word, key, serial number.
inline std::string rootPart(int32_t key, uint32_t serial)
{
    return u32(1) + u32(static_cast<uint32_t>(key)) + u32(serial);
}

// An empty GState (class 758) written in full: its attribute, composite and
// state parts.
inline std::string emptyState(int32_t key, uint32_t serial, int32_t changed = 1)
{
    return object(758, attributePart(key, serial, changed) + u32(1) + u32(0) + u32(1));
}

inline const std::string kNil = reference(0);

// Checks a command's stored form against the expected bytes (after the file
// marker), then reads it back and saves it again: the same class, serial
// number 7, equivalence as expected and the same bytes. Answers the bytes.
inline std::string checkStoredForm(
    FileForm& file, const GCommand& original, uint16_t classID, const std::string& body, bool equivalentAfterRestore)
{
    const std::string bytes = file.save(&original);
    EXPECT_EQ(hex(bytes), hex(kFileMarker + object(classID, body)));
    EXPECT_EQ(original.binaryStoreSize() + 6, bytes.size());
    EXPECT_EQ(recursiveStoreSize(&original), bytes.size());

    const MHandle<GCommand> restored(file.restore<GCommand>(bytes).release());
    EXPECT_TRUE(restored);
    if (!restored) return bytes;
    EXPECT_EQ(restored->isA(), classID);
    EXPECT_EQ(restored->serialNumber(), 7u);
    EXPECT_EQ(restored->isEquivalent(&original), equivalentAfterRestore);
    EXPECT_EQ(hex(file.save(restored.get())), hex(bytes));
    return bytes;
}

// A channel that takes every byte and keeps none.
class NullChannel : public GOutputChannel {
public:
    explicit NullChannel(const RWWString& name) : GOutputChannel(name) { }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        written = length;
        return 0;
    }
    bool isGood() const override { return true; }
};

// A device that logs the command hooks it is called through, with the
// command's address, and answers the status scripted for a hook, or `status`
// for a hook without one.
class HookLog : public GPeripheral {
public:
    HookLog* newSpecies() const override { return new HookLog; }
    HookLog* copy() const override { return new HookLog(*this); }
    int32_t capabilities() const override { return 0; }

    uint16_t visitDocumentStart(GDocumentStart* c) override { return log("documentStart", c); }
    uint16_t visitDocumentEnd(GDocumentEnd* c) override { return log("documentEnd", c); }
    uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* c) override { return log("firstHalf", c); }
    uint16_t visitPageStart(GPageStart* c) override { return log("pageStart", c); }
    uint16_t visitCellStart(GCellStart* c) override { return log("cellStart", c); }
    uint16_t visitPageEnd(GPageEnd* c) override { return log("pageEnd", c); }
    uint16_t visitJobAbort(GJobAbort* c) override { return log("jobAbort", c); }
    uint16_t visitErrorCommand(GErrorCommand* c) override { return log("error", c); }

    uint16_t visitArcGraphic(GArcGraphic* c) override { return log("Arc", c); }
    uint16_t visitChordGraphic(GChordGraphic* c) override { return log("Chord", c); }
    uint16_t visitEllipseGraphic(GEllipseGraphic* c) override { return log("Ellipse", c); }
    uint16_t visitPathGraphic(GPathGraphic* c) override { return log("Path", c); }
    uint16_t visitPieGraphic(GPieGraphic* c) override { return log("Pie", c); }
    uint16_t visitPolyBezierGraphic(GPolyBezierGraphic* c) override { return log("PolyBezier", c); }
    uint16_t visitPolyBezierToGraphic(GPolyBezierToGraphic* c) override { return log("PolyBezierTo", c); }
    uint16_t visitPolyLineGraphic(GPolyLineGraphic* c) override { return log("PolyLine", c); }
    uint16_t visitPolyLineToGraphic(GPolyLineToGraphic* c) override { return log("PolyLineTo", c); }
    uint16_t visitPolygonGraphic(GPolygonGraphic* c) override { return log("Polygon", c); }
    uint16_t visitRectangleGraphic(GRectangleGraphic* c) override { return log("Rectangle", c); }
    uint16_t visitRoundedRectangleGraphic(GRoundedRectangleGraphic* c) override { return log("RoundedRectangle", c); }
    uint16_t visitPassThroughCommand(GPassThroughCommand* c) override { return log("PassThrough", c); }
    uint16_t visitDownloadHeaderCommand(GDownloadHeaderCommand* c) override { return log("DownloadHeader", c); }
    uint16_t visitRasterGraphic(GRasterGraphic* c) override { return log("Raster", c); }
    uint16_t visitStartScanLine(GStartScanLine* c) override { return log("StartScanLine", c); }
    uint16_t visitScanLineGraphic(GScanLineGraphic* c) override { return log("ScanLine", c); }
    uint16_t visitEndScanLine(GEndScanLine* c) override { return log("EndScanLine", c); }
    uint16_t visitTextGraphic(GTextGraphic* c) override { return log("Text", c); }
    uint16_t visitTextStringGraphic(GTextStringGraphic* c) override { return log("TextString", c); }
    uint16_t visitDownloadFace(GDownloadFace* c) override { return log("DownloadFace", c); }

    struct Call {
        std::string hook;
        const void* command;  // compared by address only
    };
    std::vector<Call> calls;
    std::map<std::string, uint16_t> answers;
    uint16_t status = 0;

private:
    uint16_t log(const char* hook, const void* command)
    {
        calls.push_back({hook, command});
        const auto it = answers.find(hook);
        return it == answers.end() ? status : it->second;
    }
};

}  // namespace kv::test
