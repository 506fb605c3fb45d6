/*
 * Keeps one device's realised fonts in step with the driver's metrics table: each font added is
 * filed under key plus slot, and the pair is marked there with this registry's owner number.
 * Lookups ask for the mark first, so an entry without its mark is not handed out. Removing or
 * taking a font clears both sides, whereas drop touches the entry alone.
 */
#include "render/winnt/GFontRegistryNT.h"

#include "engine/fonts/GFont.h"
#include "engine/foundation/ClassIDs.h"
#include "render/winnt/ntfntmtr.h"

#include <memory>

GFontRegistryNT::GFontRegistryNT(GJobContext* context) : GObjectTable(0), m_context(context)
{
    // Without a metrics table the owner number stays 0.
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::instance()) m_ownerNumber = table->addOwner(this);
}

GFontRegistryNT::~GFontRegistryNT()
{
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::existing()) table->removeOwner(m_ownerNumber);
}

void GFontRegistryNT::add(uint32_t font, GFont* engineFont, uint32_t slot)
{
    addToB(keyOf(font, slot), engineFont);
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::instance()) table->mark(font, slot, m_ownerNumber);
}

int GFontRegistryNT::remove(uint32_t font, uint32_t slot)
{
    // The answer tells of the entry alone; what unmark reports is discarded.
    const int removed = removeFromB(keyOf(font, slot));
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::instance()) (void)table->unmark(font, slot, m_ownerNumber);
    return removed;
}

MHandle<MPersistentObject> GFontRegistryNT::take(uint32_t font, uint32_t slot)
{
    MHandle<MPersistentObject> taken = takeFromB(keyOf(font, slot));
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::instance()) (void)table->unmark(font, slot, m_ownerNumber);
    return taken;
}

GFont* GFontRegistryNT::find(uint32_t font, uint32_t slot)
{
    GFontMetricsTableNT* table = GFontMetricsTableNT::instance();
    if (table == nullptr || table->isMarked(font, slot, m_ownerNumber) == 0) return nullptr;
    if (containsInB(keyOf(font, slot)) == 0) return nullptr;
    // The copy is held by the unique_ptr until the kind check passes, so an object that is no font
    // is deleted on return.
    std::unique_ptr<MPersistentObject> copy(copyFromB(keyOf(font, slot)));
    // Every text call asks: the class IDs tell a font without a cast's search.
    if (!copy || !copy->isKindOf(ClassID::GFont)) return nullptr;
    // The static_cast relies on the isKindOf check just made.
    return static_cast<GFont*>(copy.release());
}

int GFontRegistryNT::contains(uint32_t font, uint32_t slot)
{
    GFontMetricsTableNT* table = GFontMetricsTableNT::instance();
    if (table == nullptr || table->isMarked(font, slot, m_ownerNumber) == 0) return 0;
    return containsInB(keyOf(font, slot));
}

void GFontRegistryNT::clear()
{
    GObjectTable::clear();
    if (GFontMetricsTableNT* table = GFontMetricsTableNT::instance()) table->dropOwner(m_ownerNumber);
}

void GFontRegistryNT::drop(uint32_t font, uint32_t slot) { (void)removeFromB(keyOf(font, slot)); }

void GFontRegistryNT::handOver(GFontRegistryNT& other)
{
    GFontMetricsTableNT* table = GFontMetricsTableNT::instance();
    // Handing over to itself must stop here, because the clearing at the end would drop the fonts.
    if (table == nullptr || &other == this) return;
    GFontMetricsTableNT::SlotList moving;
    // The pairs are listed before the loop, since take and add change the marks as it runs.
    table->collect(m_ownerNumber, other.m_ownerNumber, moving);
    for (const auto& [font, slot] : moving) {
        MHandle<MPersistentObject> taken = take(font, slot);
        if (!taken) continue;
        // The other registry holds its own reference; this one's goes with
        // the handle.
        other.add(font, dynamic_cast<GFont*>(taken.get()), slot);
        if (auto* engineFont = dynamic_cast<GFont*>(taken.get())) (void)engineFont->setOwner(other.m_context);
    }
    // What is left, such as pairs the other registry had marked already, is dropped here, and the
    // marks go after it.
    GObjectTable::clear();
    table->dropOwner(m_ownerNumber);
}

void GFontRegistryNT::bindToOwner(MPersistentObject& object, uint32_t)
{
    // Objects that are not fonts are left as they are.
    if (auto* font = dynamic_cast<GFont*>(&object)) (void)font->setOwner(m_context);
}
