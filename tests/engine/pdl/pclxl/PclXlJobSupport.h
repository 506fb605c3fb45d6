#pragma once
// A printer holding the PCL XL generator, fed job commands and writing into
// a memory channel, and golden PCL XL bytes spelled out from the binding's
// tables (tags, attribute IDs, operator bytes) independently of the writer.
#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "tests/engine/pdl/PdlJobPrinter.h"
#include "tools/pxldump/PxlDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kv::test {

// Golden PCL XL: each call appends one element as the binding encodes it.
struct XLGolden {
    std::vector<uint8_t> bytes;

    XLGolden& raw(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    XLGolden& le16(uint16_t v) { return raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    XLGolden& le32(uint32_t v) { return le16(static_cast<uint16_t>(v)).le16(static_cast<uint16_t>(v >> 16)); }
    XLGolden& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return le32(bits);
    }
    XLGolden& ub(uint8_t v) { return raw({0xC0, v}); }
    XLGolden& u16(uint16_t v) { return raw({0xC1}).le16(v); }
    XLGolden& s16(int16_t v) { return raw({0xC3}).le16(static_cast<uint16_t>(v)); }
    XLGolden& u32(uint32_t v) { return raw({0xC2}).le32(v); }
    XLGolden& u16xy(uint16_t x, uint16_t y) { return raw({0xD1}).le16(x).le16(y); }
    XLGolden& s16xy(int16_t x, int16_t y)
    {
        return raw({0xD3}).le16(static_cast<uint16_t>(x)).le16(static_cast<uint16_t>(y));
    }
    XLGolden& r32xy(float x, float y) { return raw({0xD5}).f32(x).f32(y); }
    XLGolden& s16box(int16_t l, int16_t t, int16_t r, int16_t b)
    {
        return raw({0xE3})
            .le16(static_cast<uint16_t>(l))
            .le16(static_cast<uint16_t>(t))
            .le16(static_cast<uint16_t>(r))
            .le16(static_cast<uint16_t>(b));
    }
    XLGolden& text(const std::string& s)
    {
        raw({0xC8, 0xC1}).le16(static_cast<uint16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    XLGolden& attr(uint8_t id) { return raw({0xF8, id}); }
    XLGolden& op(uint8_t b) { return raw({b}); }
    // Embedded data with its short length form.
    XLGolden& data(std::initializer_list<uint8_t> values)
    {
        raw({0xFB, static_cast<uint8_t>(values.size())});
        return raw(values);
    }

    // The session opening of a document at the given units per inch.
    XLGolden& session(uint16_t x = 600, uint16_t y = 600)
    {
        u16xy(x, y).attr(0x89).ub(0).attr(0x86).ub(3).attr(0x8F).op(0x41);
        return ub(0).attr(0x88).ub(1).attr(0x82).op(0x48);
    }
    // A BeginPage with portrait orientation only, then SetClipMode 0.
    XLGolden& plainPage() { return ub(0).attr(0x28).op(0x43).clipMode0(); }
    XLGolden& clipMode0() { return ub(0).attr(0x54).op(0x7F); }
    XLGolden& endPage(uint16_t copies = 1) { return u16(copies).attr(0x31).op(0x44); }
    XLGolden& endSession() { return op(0x49).op(0x42); }
};

// The stream header line the generator writes first.
inline std::string oceluneHeaderLine()
{
    return ") KV-PCL XL;2;0;Comment Copyright (c) Quarrow Systems 2000. Version 4.2.1.8\n";
}

// A printer whose generator sub-chain is a PCL XL generator made with
// `configuration`, printing into a memory channel the document brings.
class PclXlPrinter : public PdlJobPrinter<GOcelune> {
public:
    explicit PclXlPrinter(GConfiguration* configuration = nullptr, int failFromWrite = 0, uint16_t failStatus = 0)
        : PdlJobPrinter("PCLXL", configuration, failFromWrite, failStatus)
    { }

    // The channel's bytes after the stream header line; empty when the
    // header is not the expected one.
    std::vector<uint8_t> body() const
    {
        const std::string header = oceluneHeaderLine();
        if (channel.data.size() < header.size() || std::memcmp(channel.data.data(), header.data(), header.size()) != 0)
            return {};
        return std::vector<uint8_t>(channel.data.begin() + static_cast<long>(header.size()), channel.data.end());
    }
    std::string listing() const
    {
        std::string out;
        pxldump::DecodeError error;
        if (!pxldump::decode(channel.data.data(), channel.data.size(), out, error))
            out += "ERROR at " + std::to_string(error.offset) + ": " + error.message;
        return out;
    }
};

// What `draw` adds to a page of a one-page job: the bytes between the
// page's opening (BeginPage and SetClipMode) and its EndPage. The printer's
// generator is made with `configuration` when one is given.
inline std::vector<uint8_t> drawnOnPage(const std::function<void(PclXlPrinter&)>& draw,
    GState* documentSettings = nullptr, GConfiguration* configuration = nullptr)
{
    PclXlPrinter printer(configuration);
    if (printer.startDocument(documentSettings) != -1 || printer.startPage() != -1) return {};
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return {};
    const std::vector<uint8_t> body = printer.body();
    const std::vector<uint8_t> head = XLGolden().session().plainPage().bytes;
    const std::vector<uint8_t> tail = XLGolden().endPage().endSession().bytes;
    if (body.size() < head.size() + tail.size() || !std::equal(head.begin(), head.end(), body.begin()) ||
        !std::equal(tail.rbegin(), tail.rend(), body.rbegin()))
        return {};
    return std::vector<uint8_t>(
        body.begin() + static_cast<long>(head.size()), body.end() - static_cast<long>(tail.size()));
}

}  // namespace kv::test
