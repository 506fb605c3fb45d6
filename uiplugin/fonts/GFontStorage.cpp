/*
 * Keeps the fonts of one storage in a linked list that is searched by exact name. New names go in
 * at the head, and names stay unique because addFont looks before it inserts. Adding a font and
 * setting a flag both mark the storage modified, and the count kept beside the list bounds the
 * access by index.
 */
#include "uiplugin/fonts/GFontStorage.h"

#include <algorithm>
#include <iterator>

GFontStorage::GFontStorage(const RWWString& name, const RWWString& path, int32_t storageIndex)
    : m_name(name), m_path(path), m_storageIndex(storageIndex)
{ }

GFontStorage::GFontStorage(const GFontStorage& other)
    : m_name(other.m_name), m_path(other.m_path), m_storageIndex(other.m_storageIndex)
{
    // Added from the tail, so the copy's list has the original's order.
    for (auto font = other.m_fonts.rbegin(); font != other.m_fonts.rend(); ++font)
        addFont(font->name, font->enabled);
    // addFont has set the flag to 1 on the way, so the original's value must be taken last.
    m_modified = other.m_modified;
}

GFontStorage::~GFontStorage() = default;

void GFontStorage::addFont(const RWWString& name, int32_t enabled)
{
    const auto held = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Font& font) { return font.name == name; });
    // A font already held keeps its flag; only setEnabled changes it.
    if (held != m_fonts.end()) return;
    m_fonts.push_front({name, enabled});
    ++m_fontCount;
    m_modified = 1;
}

int GFontStorage::setEnabled(const RWWString& name, int32_t enabled)
{
    const auto held = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Font& font) { return font.name == name; });
    if (held == m_fonts.end()) return 0;
    held->enabled = enabled;
    m_modified = 1;
    return 1;
}

int32_t GFontStorage::enabled(const RWWString& name) const
{
    const auto held = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Font& font) { return font.name == name; });
    return held == m_fonts.end() ? 1 : held->enabled;
}

bool GFontStorage::holds(const RWWString& name) const
{
    return std::any_of(m_fonts.begin(), m_fonts.end(), [&](const Font& font) { return font.name == name; });
}

bool GFontStorage::fontAt(int32_t index, RWWString& name, int32_t& enabled) const
{
    // m_fontCount equals the list's length, so std::next cannot run past the end.
    if (index < 0 || index >= m_fontCount) return false;
    const Font& font = *std::next(m_fonts.begin(), index);
    name = font.name;
    enabled = font.enabled;
    return true;
}
