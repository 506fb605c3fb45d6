/*
 * Finds or makes the data source for a font object's face and returns a new font file on it.
 * m_keys links a face to the number under which the inherited pool holds its source, so a lookup
 * goes from face to key and from key to source. A face without a key, or whose source the pool no
 * longer finds, gets a fresh source under a new key.
 */
#include "render/GTTFilePoolNT.h"

#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/GTTFontFileNT.h"
#include "render/winnt/MetricsText.h"

#include <cstring>
#include <memory>
#include <new>

GTTFontFile* GTTFilePoolNT::openSource(int32_t fontId)
{
    FONTOBJ* font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    const IFIMETRICS* metrics = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
    if (metrics == nullptr) return nullptr;
    // The pool's own operations take its lock; the key list has one of its own.
    const std::lock_guard guard(m_keysMutex);
    GTTFontFile* file = nullptr;
    try {
        const std::u16string family = metricsString(*metrics, metrics->dpwszFamilyName);
        // Bit 0 of fsSelection marks an italic face.
        const int32_t italic = metrics->fsSelection & 1;
        GTTFontSource* source = nullptr;
        for (const GTTFontKeyNT& key : m_keys) {
            if (!key.names(family, italic, metrics->usWinWeight)) continue;
            source = find(key.poolKey(), 0);
            if (source != nullptr) {
                file = newFontFile(source);
                // find added a use for this call; the font file holds its own.
                (void)releaseSource(source);
            }
            // One match is enough, because a face has at most one key in the list. If its source
            // was not found, the block below makes a new one.
            break;
        }
        if (source == nullptr) {
            const uint32_t poolKey = addUse() + 1;
            auto* fresh = new GTTFontFileNT(poolKey);
            // Drops the face's stale key before the new one is added, which keeps the list at one
            // key for each face.
            std::erase_if(
                m_keys, [&](const GTTFontKeyNT& key) { return key.names(family, italic, metrics->usWinWeight); });
            m_keys.emplace_back(poolKey, family, italic, metrics->usWinWeight);
            addRecord(std::make_unique<GTTPoolRecord>(poolKey));
            file = newFontFile(fresh);
            (void)add(fresh);
        }
    } catch (const std::bad_alloc&) {
        file = nullptr;
    }
    return file;
}

void CreateTTFilePoolNT()
{
    if (TTFilePool() != nullptr) return;
    if (auto* pool = new (std::nothrow) GTTFilePoolNT) {
        // A pool that was not installed has no other owner, so it is deleted here.
        if (!InstallTTFilePool(pool)) delete pool;
    }
}
