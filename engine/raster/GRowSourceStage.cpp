/*
 * Shared input side of the stages that read indexed rows. takeSource checks the source and sizes
 * the input row, and has to succeed before the other methods are used, since they rely on
 * m_sourceBits and m_input. fillTable then builds lookup tables, nextInputRow supplies rows one at
 * a time, and pixelKey gives the table index for a pixel of the current row.
 */
#include "engine/raster/GRowSourceStage.h"

#include "engine/graphics/GColor.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GPaletteTable.h"

#include <algorithm>

GRowSourceStage::GRowSourceStage(const GRect& rect) : m_originX(rect.left()), m_originY(rect.top())
{
    // Index 0 is black and index 1 white here, the reverse of a default GPaletteTable.
    GRGBColor black(0, 0, 0, 255);
    GRGBColor white(255, 255, 255, 255);
    GColorVector colors;
    colors.append(&black);
    colors.append(&white);
    m_palette = std::make_unique<GPaletteTable>(colors);
}

GRowSourceStage::~GRowSourceStage() = default;

bool GRowSourceStage::takeSource()
{
    if (m_source == nullptr) return false;
    m_sourceBits = m_source->bitsPerPixel();
    if (m_sourceBits != 1 && m_sourceBits != 4 && m_sourceBits != 8) return false;
    GRect rect;
    m_source->bounds(rect);
    m_sourceLeft = rect.left();
    m_sourceTop = rect.top();
    m_sourceRight = rect.right();
    // A reversed span is refused before the subtraction below is cast to unsigned; an empty one
    // passes and still gets a one-byte buffer.
    if (m_sourceRight < m_sourceLeft) return false;
    const uint32_t size = std::max<uint32_t>(
        m_source->bytesPerRow(), (static_cast<uint32_t>(m_sourceRight - m_sourceLeft) * m_sourceBits + 7) / 8);
    m_input.reset(new uint8_t[size == 0 ? 1 : size]());
    return true;
}

bool GRowSourceStage::nextInputRow(int16_t& rowNumber, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
{
    status = 0;
    repeatCount = 1;
    rowsCovered = 1;
    // A row the source wants repeated is handed out again under the next number, with m_input
    // untouched. Row 10 with a repeat of 3 leaves two pending, and the following calls give 11 and
    // 12 without asking the source.
    if (m_pendingRepeats > 0) {
        --m_pendingRepeats;
        rowNumber = m_nextRepeatedRow++;
        return true;
    }
    uint32_t length = 0;
    uint8_t repeat = 1;
    uint8_t covered = 1;
    status = m_source->getRow(m_input.get(), rowNumber, length, repeat, covered);
    if (length == 0) return false;
    if (repeat > 1) {
        m_pendingRepeats = repeat - 1;
        m_nextRepeatedRow = static_cast<int16_t>(rowNumber + 1);
    }
    return true;
}

void GRowSourceStage::fillTable(uint8_t* table, uint8_t (*pick)(uint8_t red, uint8_t green, uint8_t blue))
{
    GPaletteTable* source = m_source->palette();
    if (source == nullptr) {
        for (uint32_t i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
        return;
    }
    std::fill(table, table + 256, 0);
    const uint32_t values = 1u << m_sourceBits;
    // Palette entries beyond what the depth can express are ignored, and values without an entry
    // keep the 0 filled in above.
    const uint32_t count = std::min(source->entries(), values);
    for (uint32_t i = 0; i < count; ++i) {
        GRGBColor rgb;
        source->at(i)->toRGB(rgb);
        const uint8_t value = pick(rgb.red(), rgb.green(), rgb.blue());
        // The value is stored under each position the index can take within a byte. At 4 bits
        // index 5 fills 0x05 and 0x50; at 1 bit index 1 fills the eight single-bit keys 0x01 to
        // 0x80; at 8 bits there is one key.
        for (uint32_t j = 0; j < 8u / m_sourceBits; ++j)
            table[(i << (m_sourceBits * j)) & 0xFF] = value;
    }
}

uint8_t GRowSourceStage::pixelKey(uint32_t index) const
{
    const uint8_t* in = m_input.get();
    switch (m_sourceBits) {
    case 1:
        // The leftmost pixel is the highest bit: index 10 reads byte 1 with mask 0x20, so the key
        // is 0x20 or 0.
        return static_cast<uint8_t>(in[index >> 3] & (0x80 >> (index & 7)));
    case 4:
        // Even pixels sit in the high half of the byte and odd ones in the low half, so index 3 is
        // the low half of byte 1.
        return static_cast<uint8_t>(in[index >> 1] & ((index & 1) != 0 ? 0x0F : 0xF0));
    default:
        return in[index];
    }
}
