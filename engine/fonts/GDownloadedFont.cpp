/*
 * Keeps a record's byte count in step with the generator's font memory: addSize reserves or
 * returns the difference, and release hands the whole size back.
 */
#include "engine/fonts/GDownloadedFont.h"

#include "engine/fonts/GFontDownloader.h"

GDownloadedFont::GDownloadedFont(GFontDownloader* generator) : m_generator(generator) { }

GDownloadedFont::~GDownloadedFont() = default;

int32_t GDownloadedFont::addSize(int32_t bytes)
{
    m_size = static_cast<int32_t>(static_cast<int64_t>(m_size) + bytes);
    if (m_generator != nullptr) {
        // Widening to 64 bits before negating covers the lowest count: -2147483648 gives back
        // 2147483648 bytes.
        if (bytes > 0)
            m_generator->reserveFontMemory(static_cast<uint32_t>(bytes));
        else if (bytes < 0)
            m_generator->releaseFontMemory(static_cast<uint32_t>(-static_cast<int64_t>(bytes)));
    }
    return m_size;
}

void GDownloadedFont::release()
{
    if (m_size == 0) return;
    if (m_generator != nullptr) {
        if (m_kind != 1) m_generator->removeFont(m_name);
        m_generator->releaseFontMemory(static_cast<uint32_t>(m_size));
    }
    // Size 0 marks the record as not downloaded, so a repeated release returns at once.
    m_size = 0;
    m_glyphCount = 0;
    m_codes.clear();
}

int16_t GDownloadedFont::addGlyphCount(int16_t count)
{
    return m_glyphCount = static_cast<int16_t>(m_glyphCount + count);
}
