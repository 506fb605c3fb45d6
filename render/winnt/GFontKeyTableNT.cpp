/*
 * Keeps a two-way map between font objects and 32-bit keys, with both directions changed together
 * under one mutex. A counter that steps by 32 and wraps hands out the keys, which leaves the low
 * five bits free for a slot. The directory is made by the first call that needs it, and made
 * afresh if one follows clear.
 */
#include "render/winnt/GFontKeyTableNT.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct FontKeyDirectory {
    std::unordered_map<const FONTOBJ*, uint32_t> keys;
    std::unordered_map<uint32_t, FONTOBJ*> fonts;
    uint32_t next = GFontKeyTableNT::kKeyStep;
};

// The directory lives on the driver's heap, which unloading empties, so it
// is made on first use and deleted by clear rather than left to the exit.
std::mutex gFontKeyMutex;
FontKeyDirectory* gFontKeys = nullptr;

FontKeyDirectory& fontKeyDirectory()
{
    if (gFontKeys == nullptr) gFontKeys = new FontKeyDirectory;
    return *gFontKeys;
}

// Keys stay positive as signed 32-bit values (the engine's font IDs are).
constexpr uint32_t kLastFontKey = 0x7FFFFFE0;

}  // namespace

uint32_t GFontKeyTableNT::keyOf(FONTOBJ* font)
{
    if (font == nullptr) return 0;
    const std::lock_guard guard(gFontKeyMutex);
    FontKeyDirectory& d = fontKeyDirectory();
    if (const auto known = d.keys.find(font); known != d.keys.end()) return known->second;
    // The quotient is the number of distinct keys from 32 up to the last; 0 is not among them,
    // since it means no font.
    if (d.fonts.size() >= kLastFontKey / kKeyStep) return 0;
    // After a wrap the counter may meet keys still in use. The size check above leaves at least
    // one free, so the search ends.
    while (d.fonts.count(d.next) != 0)
        d.next = d.next >= kLastFontKey ? kKeyStep : d.next + kKeyStep;
    const uint32_t key = d.next;
    d.next = d.next >= kLastFontKey ? kKeyStep : d.next + kKeyStep;
    try {
        d.fonts.emplace(key, font);
        d.keys.emplace(font, key);
    } catch (const std::bad_alloc&) {
        // If the second insertion fails the first is undone, so no key maps to a font that lacks
        // one.
        d.fonts.erase(key);
        return 0;
    }
    return key;
}

uint32_t GFontKeyTableNT::findKey(const FONTOBJ* font)
{
    const std::lock_guard guard(gFontKeyMutex);
    FontKeyDirectory& d = fontKeyDirectory();
    const auto known = d.keys.find(font);
    return known != d.keys.end() ? known->second : 0;
}

FONTOBJ* GFontKeyTableNT::fontOf(uint32_t key)
{
    const std::lock_guard guard(gFontKeyMutex);
    FontKeyDirectory& d = fontKeyDirectory();
    // Rounds a key plus slot down to the key: 101 - 101 % 32 = 96.
    const auto known = d.fonts.find(key - key % kKeyStep);
    return known != d.fonts.end() ? known->second : nullptr;
}

void GFontKeyTableNT::forget(const FONTOBJ* font)
{
    const std::lock_guard guard(gFontKeyMutex);
    FontKeyDirectory& d = fontKeyDirectory();
    const auto known = d.keys.find(font);
    if (known == d.keys.end()) return;
    // The key is read through the iterator, so this erase must come before the one that
    // invalidates it.
    d.fonts.erase(known->second);
    d.keys.erase(known);
}

void GFontKeyTableNT::clear()
{
    const std::lock_guard guard(gFontKeyMutex);
    delete gFontKeys;
    gFontKeys = nullptr;
}
