/*
 * Looks for a custom size by id among the direct children of a list; the first match wins when ids
 * repeat.
 */
#include "uiplugin/sheet/GCustomSizes.h"

#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/foundation/ClassIDs.h"

GCustomMediaSize* findCustomSize(const MPersistentObject* list, int16_t id)
{
    if (!list || !list->isKindOf(ClassID::GAttributeComposite)) return nullptr;
    const auto* composite = static_cast<const GAttributeComposite*>(list);
    for (uint32_t i = 0; i < composite->entries(); ++i) {
        GAttribute* child = composite->childAt(i);
        // The cast below needs this check: children of other classes are passed over.
        if (child->isA() != ClassID::GCustomMediaSize) continue;
        auto* size = static_cast<GCustomMediaSize*>(child);
        if (size->id() == id) return size;
    }
    return nullptr;
}
