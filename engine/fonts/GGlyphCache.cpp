/*
 * Keeps glyph nodes by 16-bit character code in a two-level table, whose pages are allocated when
 * a node first needs them. The cache owns its nodes through raw pointers, so each path that drops
 * or moves one must keep exactly one owner. Saving writes a presence flag before each page and
 * slot, and restoring builds a separate cache from those flags and takes over its pages only when
 * the whole stream was read.
 */
#include "engine/fonts/GGlyphCache.h"

#include "engine/fonts/GGlyphCacheNode.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GGlyphCache);

// Lets the restore accept only glyph nodes, which its casts from the general collectable type rely
// on.
bool isGlyphNode(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GGlyphCacheNode);
}

}  // namespace

// A copy starts empty, as the nodes stay with the cache that owns them.
GGlyphCache::GGlyphCache(const GGlyphCache& other) : MPersistentClass(other) { }

GGlyphCache::~GGlyphCache() { deleteAll(); }

void GGlyphCache::deleteAll()
{
    for (auto& page : m_pages) {
        if (!page) continue;
        // Dropping a page frees only the pointers in it, so the nodes are deleted first.
        for (GGlyphCacheNode* node : *page)
            delete node;
        page.reset();
    }
}

void GGlyphCache::insert(uint16_t code, GGlyphCacheNode* node)
{
    if (node == nullptr) return;
    // The high byte of the code picks the page and the low byte the slot: 0x4E2D goes to page 78,
    // slot 45.
    auto& page = m_pages[code / kSlots];
    if (!page) page = std::make_unique<Page>(Page {});
    GGlyphCacheNode*& slot = (*page)[code % kSlots];
    // A second node for a code is merged into the first, so a pointer that find gave out earlier
    // stays the current one. The count rises in both cases.
    if (slot == nullptr)
        slot = node;
    else
        slot->merge(node);
    ++m_count;
}

GGlyphCacheNode* GGlyphCache::find(uint16_t code) const
{
    const auto& page = m_pages[code / kSlots];
    return page ? (*page)[code % kSlots] : nullptr;
}

void GGlyphCache::takeFrom(GGlyphCache& other)
{
    if (&other == this) return;
    for (uint32_t p = 0; p < kPages; ++p) {
        auto& theirs = other.m_pages[p];
        if (!theirs) continue;
        auto& mine = m_pages[p];
        if (!mine) mine = std::make_unique<Page>(Page {});
        for (uint32_t s = 0; s < kSlots; ++s) {
            // Only empty slots are filled; where both caches have a node, each keeps its own.
            // Clearing the moved slot stops both destructors from deleting the same node.
            if ((*mine)[s] == nullptr && (*theirs)[s] != nullptr) {
                (*mine)[s] = (*theirs)[s];
                (*theirs)[s] = nullptr;
            }
        }
    }
}

bool GGlyphCache::isEquivalent(const MPersistentObject* other) const
{
    if (!isSameObject(this, other)) return false;
    const auto* that = static_cast<const GGlyphCache*>(other);
    for (uint32_t p = 0; p < kPages; ++p) {
        const Page* mine = m_pages[p].get();
        const Page* theirs = that->m_pages[p].get();
        if (mine == theirs) continue;
        // A page allocated on one side only makes the caches differ, even if its slots are all
        // null.
        if (mine == nullptr || theirs == nullptr) return false;
        for (uint32_t s = 0; s < kSlots; ++s) {
            const GGlyphCacheNode* a = (*mine)[s];
            const GGlyphCacheNode* b = (*theirs)[s];
            if (a == b) continue;
            if (a == nullptr || b == nullptr || !a->isEquivalent(b)) return false;
        }
    }
    return true;
}

uint32_t GGlyphCache::pageCount() const
{
    uint32_t pages = 0;
    for (const auto& page : m_pages)
        if (page) ++pages;
    return pages;
}

template <class Sink>
void GGlyphCache::saveFields(Sink& sink) const
{
    sink << version() << static_cast<uint16_t>(kPages) << static_cast<uint16_t>(kSlots) << m_count;
    for (const auto& page : m_pages) {
        // Absent pages and slots still write a 0 flag, so an empty cache stores its header and 256
        // zeros.
        sink << static_cast<uint32_t>(page ? 1 : 0);
        if (!page) continue;
        for (const GGlyphCacheNode* node : *page) {
            sink << static_cast<uint32_t>(node != nullptr ? 1 : 0);
            if (node != nullptr) sink << static_cast<const RWCollectable*>(node);
        }
    }
}

// Pages and slots beyond the 256 by 256 layout cannot be held: such a stream
// is refused and the cache keeps what it had.
template <class Source>
void GGlyphCache::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint16_t pages = 0, slots = 0;
    uint32_t count = 0;
    source >> pages >> slots >> count;
    if (!source.good()) return;
    if (pages > kPages || slots > kSlots) {
        source.setFail("glyph cache layout too large");
        return;
    }
    // On an early return this local cache deletes the nodes read so far, and the target keeps its
    // own.
    GGlyphCache read;
    for (uint32_t p = 0; p < pages; ++p) {
        uint32_t pageFlag = 0;
        source >> pageFlag;
        if (!source.good()) return;
        if (pageFlag != 1) continue;
        for (uint32_t s = 0; s < slots; ++s) {
            uint32_t slotFlag = 0;
            source >> slotFlag;
            if (!source.good()) return;
            if (slotFlag != 1) continue;
            auto* node = static_cast<GGlyphCacheNode*>(
                static_cast<MPersistentObject*>(tryRecursiveRestore(source, isGlyphNode, eRestoreUse_Owned)));
            if (!source.good()) {
                // This node is not in `read` yet, so nothing else would delete it.
                delete node;
                return;
            }
            auto& page = read.m_pages[p];
            if (!page) page = std::make_unique<Page>(Page {});
            delete (*page)[s];
            (*page)[s] = node;
        }
    }
    // Replacing the pages alone would leak the old nodes, so they are deleted first; the move then
    // leaves `read` nothing to delete.
    deleteAll();
    m_pages = std::move(read.m_pages);
    m_count = count;
}

template class MPersistentClass<GGlyphCache, MPersistentObject, ClassID::GGlyphCache>;
