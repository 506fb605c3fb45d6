/*
 * Turns the font entries of a loaded list file into descriptions for a device font list, or passes
 * them to a callback. Both routes go through ensureLoaded() and then forEachEntry(), which
 * supplies the names and fixed fields. fillList() converts from plain bytes and needs no open
 * file. Damage in the data is not reported; the fonts walked before it still count.
 */
#include "engine/fonts/GMassStorageFontList.h"

#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/fonts/unicode.h"

#include <algorithm>
#include <vector>

namespace {

// The value that marks a font as offering Unicode itself.
constexpr uint16_t kUnicodeValue = 207;

// 0 below 16 or from 96 on; otherwise the high nibble, with the unknown ones
// counted as roman.
int32_t familyOf(uint8_t pitchAndFamily)
{
    if (pitchAndFamily < 16 || pitchAndFamily >= 96) return 0;
    const int32_t family = pitchAndFamily & 0xF0;
    return family == 32 || family == 48 || family == 64 || family == 80 ? family : 16;
}

int32_t scalableOf(uint8_t technology)
{
    // Expects the technology without its top bit: 0x82 would give 0, while 2 gives 1.
    switch (technology) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 5;
    default:
        return 0;
    }
}

GDeviceFontDescription descriptionOf(const RWCString& faceName, const RWCString& selectionString,
    const GMassStorageFontEntry& entry, int32_t storageKind)
{
    std::vector<int32_t> codes;
    for (uint16_t value : entry.characterSets)
        codes.push_back(GMassStorageFontList::characterSetOf(value));
    // front() is valid because forEachEntry passes on only fonts with 1 to 16 values. A font with
    // the single value 101 keeps its code 4 as the main one.
    int32_t main = codes.front();
    if (codes.size() > 1 && codes[1] != kCharSetSymbol) {
        main = kCharSetUnicode;
        const auto& values = entry.characterSets;
        // The search is in the file's values, not in the codes, so a font that lists 207 gets no
        // further Unicode code.
        if (std::find(values.begin(), values.end(), kUnicodeValue) == values.end()) codes.push_back(kCharSetUnicode);
    }
    const uint8_t technology = entry.technology & 0x7F;
    // Other technologies report pitch 1. For a pitch byte of 0x22, technology 3 gives pitch 0 and
    // technology 1 gives pitch 1, with family 32 in both cases.
    const bool pitchKept = technology == 2 || technology == 3 || technology == 4;
    return GDeviceFontDescription(faceName, selectionString, main, codes, static_cast<uint16_t>(entry.weight),
        entry.italic, familyOf(entry.pitchAndFamily), pitchKept ? entry.pitchAndFamily & 1 : 1, scalableOf(technology),
        entry.height, 0, storageKind);
}

}  // namespace

GDeviceFontList* GMassStorageFontList::deviceFontList()
{
    if (!ensureLoaded()) return nullptr;
    auto* list = new GDeviceFontList(FontStorageKey(storageIndex()));
    fillList(data(), FontStorageKind(storageIndex()), *list);
    return list;
}

int32_t GMassStorageFontList::enumerate(Callback callback, void* userData)
{
    m_total = 0;
    m_callback = callback;
    m_userData = userData;
    if (callback == nullptr || !ensureLoaded()) return 0;
    (void)forEachEntry(data(), false, [this](const RWCString& faceName, const RWCString& selection, const auto& entry) {
        // The answer is only added, so the callback cannot end the walk. It also sees fonts with
        // the top technology bit set, and gets that byte unmasked.
        m_total += m_callback(faceName, selection, entry, m_userData);
        return true;
    });
    return m_total;
}

void GMassStorageFontList::fillList(std::span<const uint8_t> data, int32_t storageKind, GDeviceFontList& list)
{
    (void)forEachEntry(data, true, [&](const RWCString& faceName, const RWCString& selection, const auto& entry) {
        list.append(descriptionOf(faceName, selection, entry, storageKind));
        return true;
    });
    list.setStorageValue(headerValueOf(data));
}

int32_t GMassStorageFontList::characterSetOf(uint16_t value)
{
    // Several values share a code, so the mapping cannot be reversed: a font with 51 and 52 gets
    // code 9 twice.
    switch (value) {
    case 5:
        return 3;
    case 6:
        return 53;
    case 7:
        return 55;
    case 8:
        return 54;
    case 51:
    case 52:
    case 53:
    case 54:
    case 58:
    case 214:
        return 9;
    case 55:
    case 153:
    case 211:
        return 7;
    case 56:
    case 215:
        return 12;
    case 57:
    case 213:
        return 8;
    case 101:
    case 102:
    case 106:
    case 107:
    case 210:
        return 4;
    case 103:
    case 208:
        return 5;
    case 105:
    case 152:
    case 212:
        return 6;
    case 108:
    case 151:
    case 209:
        return 14;
    case 201:
        return 15;
    case 202:
        return 17;
    case 203:
        return 18;
    case 204:
        return 19;
    case 205:
        return 21;
    case 206:
        return 23;
    case 207:
        return 16;
    case 216:
        return 22;
    case 217:
        return 20;
    default:
        return 0;
    }
}

bool GMassStorageFontList::ensureLoaded()
{
    // An open file is required even when the bytes are already loaded; those are then used again
    // without reading.
    if (!isOpen()) return false;
    int32_t key = 0;
    return isLoaded() || load(key) != nullptr;
}
