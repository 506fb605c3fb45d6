/*
 * Decodes the input into up to 64 rows and sends them through the run-length, delta-row and
 * adaptive stages, comparing each output with a plain encoding of the same row. A fresh
 * RowFuzzSource feeds each stage, since a source hands out its rows once, and rowEncodeAll pulls
 * them in order and passes every result to a per-stage check. That order matters to the delta-row
 * and adaptive checks, which carry the previous row along as the seed for the next.
 */
#include "tests/fuzz/RowEncoderFuzz.h"

#include "engine/raster/GAdaptiveCompressionStage.h"
#include "engine/raster/GDeltaRowStage.h"
#include "engine/raster/GRunLengthStage.h"
#include "tests/fuzz/PlainPackBits.h"
#include "tests/fuzz/PlainDeltaRow.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxRows = 64;

// Hands out the rows, each with its repeat count; with `lends`, lends each
// from a block of its own exactly as long.
class RowFuzzSource : public GScanLineStage {
public:
    // Keeps a reference to the rows, not a copy, so they must outlive the source.
    RowFuzzSource(const std::vector<Bytes>& rows, uint32_t rowBytes, uint8_t bits, bool repeats, bool lends)
        : m_rows(rows), m_rowBytes(rowBytes), m_bits(bits), m_repeats(repeats), m_lends(lends)
    { }
    const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status) override
    {
        // Without lending, or once the rows have run out, the base class answers the call.
        if (!m_lends || m_next >= m_rows.size())
            return GScanLineStage::lendRow(buffer, rowNumber, length, repeatCount, rowsCovered, status);
        status = 0;
        rowNumber = static_cast<int16_t>(m_next);
        rowsCovered = 1;
        repeatCount = repeatOf(m_next);
        length = m_rowBytes;
        // A block of exactly the row's length lets a sanitizer catch a stage that reads beyond a
        // lent row. The blocks stay where they are when the vector grows, so pointers lent earlier
        // remain valid.
        m_lent.push_back(std::make_unique<uint8_t[]>(m_rowBytes));
        // The row index advances here, after the row number and repeat count have been taken from
        // it.
        std::memcpy(m_lent.back().get(), m_rows[m_next++].data(), m_rowBytes);
        return m_lent.back().get();
    }
    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override
    {
        rowNumber = static_cast<int16_t>(m_next);
        repeatCount = 1;
        rowsCovered = 1;
        // Past the last row the answer is length 0 with status 0: the end of the rows, not an
        // error.
        length = 0;
        if (m_next >= m_rows.size()) return 0;
        repeatCount = repeatOf(m_next);
        std::memcpy(buffer, m_rows[m_next++].data(), m_rowBytes);
        length = m_rowBytes;
        return 0;
    }
    uint32_t bytesPerRow() override { return m_rowBytes; }
    void bounds(GRect& out) override
    {
        // The widest case, 2048 bytes at 1 bit a pixel, gives 16384 pixels, which still fits
        // int16_t.
        out = GRect(0, 0, static_cast<int16_t>(m_rowBytes * 8 / m_bits), static_cast<int16_t>(m_rows.size()));
    }
    uint8_t bitsPerPixel() override { return m_bits; }
    // Depends on the row index alone, so the checks can ask any source built with the same flag.
    // With repeats on, rows 0, 1, 2 and 3 come 1, 2, 3 and 1 times.
    uint8_t repeatOf(size_t row) const { return static_cast<uint8_t>(m_repeats ? row % 3 + 1 : 1); }

private:
    const std::vector<Bytes>& m_rows;
    uint32_t m_rowBytes;
    uint8_t m_bits;
    bool m_repeats;
    bool m_lends;
    std::vector<std::unique_ptr<uint8_t[]>> m_lent;  // kept while the source lives
    size_t m_next = 0;
};

void rowCheck(bool holds)
{
    if (!holds) std::abort();
}

// Each row through the stage into a buffer of exactly the size it reports;
// `expect` checks the bytes of row n.
template <class Stage, class Expect>
void rowEncodeAll(Stage& stage, RowFuzzSource& source, size_t rows, Expect expect)
{
    stage.setSource(&source);
    rowCheck(stage.prepare() == 1);
    // Asked for after prepare, with the source already set, since the answer may depend on both.
    const uint32_t room = stage.bytesPerRow();
    for (size_t n = 0; n < rows; ++n) {
        // A new block for each row, so that a write past the reported size hits the end of an
        // allocation and not spare room.
        const auto buffer = std::make_unique<uint8_t[]>(room);
        int16_t number = 0;
        uint32_t length = 0;
        uint8_t repeat = 0;
        uint8_t covered = 0;
        rowCheck(stage.getRow(buffer.get(), number, length, repeat, covered) == 0);
        rowCheck(length <= room);
        expect(n, Bytes(buffer.get(), buffer.get() + length), repeat, covered);
    }
}

}  // namespace

namespace kv::fuzz {

void fuzzRowEncoders(const uint8_t* data, size_t size)
{
    if (size < 3) return;
    static const uint16_t kPads[] = {1, 2, 4, 8};
    const uint16_t pad = kPads[data[0] & 3];
    const bool invert = (data[0] & 4) != 0;
    const uint8_t bits = (data[0] & 8) != 0 ? 1 : 8;
    const bool repeats = (data[0] & 16) != 0;
    const bool lends = (data[0] & 32) != 0;
    // The modulo comes before the 1 is added, so a row is never empty: 0x07FF gives 2048 bytes and
    // 0x0800 gives 1.
    const uint32_t rowBytes = ((static_cast<uint32_t>(data[1]) << 8 | data[2]) % 2048) + 1;

    Bytes stream;
    // Checked before a piece is read, so the last piece can overshoot by up to 127 bytes; the row
    // limit below drops the excess.
    const size_t most = kMaxRows * rowBytes;
    for (size_t i = 3; i < size && stream.size() < most;) {
        const uint8_t piece = data[i++];
        if (piece < 0x80) {
            // A piece cut short by the end of the input takes what is left, possibly nothing.
            const size_t taken = std::min<size_t>(piece + 1u, size - i);
            stream.insert(stream.end(), data + i, data + i + taken);
            i += taken;
        } else if (i < size) {
            // 0x80 writes the next byte once and 0xFF writes it 128 times. A repeat mark that is
            // the last input byte adds nothing.
            stream.insert(stream.end(), piece - 0x7Fu, data[i++]);
        }
    }
    std::vector<Bytes> rows;
    for (size_t at = 0; at < stream.size() && rows.size() < kMaxRows; at += rowBytes) {
        // Starting from zeros fills out a last row that the stream covers only in part.
        Bytes row(rowBytes, 0);
        std::memcpy(row.data(), stream.data() + at, std::min<size_t>(rowBytes, stream.size() - at));
        rows.push_back(row);
    }
    // The rows as the printer gets them: inverted when flagged, then padded.
    std::vector<Bytes> sent = rows;
    for (auto& row : sent) {
        if (invert)
            for (auto& b : row)
                b = static_cast<uint8_t>(~b);
    }
    const auto padded = [&](size_t n) {
        Bytes row = sent[n];
        // Padding follows inversion, so pad bytes stay 0 even in inverted rows: 5 bytes with pad 4
        // become 8, the last three 0.
        row.resize((rowBytes + pad - 1) / pad * pad, 0);
        return row;
    };
    RowFuzzSource source(rows, rowBytes, bits, repeats, lends);

    GRunLengthStage runLength(pad, invert ? 1 : 0);
    rowEncodeAll(runLength, source, rows.size(), [&](size_t n, const Bytes& out, uint8_t repeat, uint8_t) {
        rowCheck(out == kv::test::plainPackBits(padded(n)));
        rowCheck(repeat == source.repeatOf(n));
    });

    RowFuzzSource deltaSource(rows, rowBytes, bits, repeats, lends);
    GDeltaRowStage delta(pad, invert ? 1 : 0);
    // The first row is encoded against a row of zeros.
    Bytes seed(rowBytes, 0);
    rowEncodeAll(delta, deltaSource, rows.size(), [&](size_t n, const Bytes& out, uint8_t, uint8_t) {
        // Delta rows are compared unpadded. A row equal to its seed has an empty plain encoding,
        // so the stage must then report length 0.
        rowCheck(out == kv::test::plainDeltaRow(sent[n], seed));
        seed = sent[n];
    });

    // Whichever method the adaptive encoder picks for a row, its block holds
    // that method's plain encoding, against the seed the printer holds.
    RowFuzzSource adaptiveSource(rows, rowBytes, bits, repeats, lends);
    GAdaptiveCompressionStage adaptive(pad, invert ? 1 : 0);
    // The adaptive stage starts from a zero seed again, independent of the delta-row run above.
    seed.assign(rowBytes, 0);
    rowEncodeAll(adaptive, adaptiveSource, rows.size(), [&](size_t n, const Bytes& out, uint8_t, uint8_t covered) {
        rowCheck(out.size() >= 3);
        // A block is a method byte, a two-byte length with the high byte first, then the data: 3,
        // 0, 5 announces five bytes of delta row.
        const size_t length = static_cast<size_t>(out[1]) << 8 | out[2];
        rowCheck(out.size() >= 3 + length);
        const Bytes block(out.begin() + 3, out.begin() + 3 + static_cast<long>(length));
        switch (out[0]) {
        case 0:
            rowCheck(block == padded(n));
            break;
        case 2:
            rowCheck(block == kv::test::plainPackBits(padded(n)));
            break;
        case 3:
            rowCheck(block == kv::test::plainDeltaRow(sent[n], seed));
            break;
        default:
            rowCheck(false);
        }
        // The seed moves on whichever method was picked, so a delta row after an unencoded one
        // builds on that row.
        seed = sent[n];
        const uint8_t repeat = source.repeatOf(n);
        // Repeats follow as a block of method 5 whose length field holds the extra copies: a row
        // that comes 3 times ends in 5, 0, 2, and a single row has nothing after its data.
        const Bytes duplicate = repeat > 1 ? Bytes {5, 0, static_cast<uint8_t>(repeat - 1)} : Bytes {};
        rowCheck(Bytes(out.begin() + 3 + static_cast<long>(length), out.end()) == duplicate);
        rowCheck(covered == repeat);
    });
}

}  // namespace kv::fuzz
