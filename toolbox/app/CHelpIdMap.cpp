/*
 * Reads pairs of control id and help topic from a resource into a list in resource order, which
 * each lookup searches from the front until an id matches.
 */
#include "toolbox/app/CHelpIdMap.h"

#include "platform/bytes/ByteReader.h"
#include "toolbox/app/ResourceLookups.h"

void CHelpIdMap::Load(HMODULE module, uint32_t resourceId)
{
    m_pairs.clear();
    kv::platform::ByteReader reader(FindResourceData(module, resourceId));
    uint16_t control = 0, topic = 0;
    while (reader.readU16(control) && reader.readU16(topic))
        m_pairs.emplace_back(control, topic);
}

uint32_t CHelpIdMap::Lookup(uint32_t controlId) const
{
    for (const auto& [control, topic] : m_pairs)
        if (control == controlId) return topic;
    return 0;
}
