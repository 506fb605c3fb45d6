#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <array>
#include <cstdint>
#include <memory>

class GGlyphCacheNode;

// Cached glyphs under 16-bit codes in a two-level table: 256 pages of 256
// slots, a page made at the first code stored in it. The cache owns its
// nodes.
class GGlyphCache : public MPersistentClass<GGlyphCache, MPersistentObject, ClassID::GGlyphCache> {
public:
    static constexpr uint32_t kPages = 256;
    static constexpr uint32_t kSlots = 256;

    GGlyphCache() = default;
    // Copies the root part only: the copy is empty.
    GGlyphCache(const GGlyphCache& other);
    ~GGlyphCache() override;

    // The tree protocol's insert stays reachable beside the cache's own.
    using MPersistentObject::insert;
    // Stores the node (now the cache's); when the code has one, that node
    // merges the new one, which is deleted. The count rises either way.
    void insert(uint16_t code, GGlyphCacheNode* node);
    GGlyphCacheNode* find(uint16_t code) const;
    uint32_t count() const { return m_count; }
    // Moves the other's nodes into slots that are empty here; counts stay.
    void takeFrom(GGlyphCache& other);
    // Pages held by both compare slot by slot; a page held by one side only
    // makes the caches different.
    bool isEquivalent(const MPersistentObject* other) const override;
    uint32_t pageCount() const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    using Page = std::array<GGlyphCacheNode*, kSlots>;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void deleteAll();

    uint32_t m_count = 0;
    std::array<std::unique_ptr<Page>, kPages> m_pages {};
};

extern template class MPersistentClass<GGlyphCache, MPersistentObject, ClassID::GGlyphCache>;
