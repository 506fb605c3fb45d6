/*
 * Keeps a cached glyph's two byte arrays with their sizes and moves them between blocks, nodes and
 * streams. Bytes come in from two blocks at construction, from another node through merge, or from
 * a source through restoreFields. They go out as borrowing blocks or through saveFields. A size
 * has to change together with its array, because merging, comparing, copying and saving rely on
 * it.
 */
#include "engine/fonts/GGlyphCacheNode.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/raster/GByteBlock.h"

#include <cstring>

namespace {

KV_REGISTER_CLASS(GGlyphCacheNode);

std::unique_ptr<uint8_t[]> takeBytes(GByteBlock* block, uint32_t& size)
{
    size = 0;
    if (block == nullptr) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(block->detach());
    if (bytes) size = block->size();
    delete block;
    return bytes;
}

std::unique_ptr<uint8_t[]> copyBytes(const uint8_t* bytes, uint32_t size)
{
    if (bytes == nullptr || size == 0) return nullptr;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), bytes, size);
    return copy;
}

}  // namespace

GGlyphCacheNode::GGlyphCacheNode(GByteBlock* data, GByteBlock* metrics)
{
    // The sizes are set here and not in an initializer list: m_dataSize is declared after m_data,
    // so its default of 0 would then overwrite the size takeBytes had just stored.
    m_data = takeBytes(data, m_dataSize);
    m_metrics = takeBytes(metrics, m_metricsSize);
}

GGlyphCacheNode::GGlyphCacheNode(const GGlyphCacheNode& other)
    : MPersistentClass(other),
      m_data(copyBytes(other.m_data.get(), other.m_dataSize)),
      m_dataSize(other.m_dataSize),
      m_metrics(copyBytes(other.m_metrics.get(), other.m_metricsSize)),
      m_metricsSize(other.m_metricsSize)
{ }

GGlyphCacheNode::~GGlyphCacheNode() = default;

void GGlyphCacheNode::merge(GGlyphCacheNode* other)
{
    // The self test matters because other is deleted at the end. A node with 120 data bytes and no
    // metrics that merges one with 80 and 12 keeps its 120 and gains the 12.
    if (other == nullptr || other == this) return;
    if (m_dataSize == 0 && other->m_dataSize != 0) {
        m_data = std::move(other->m_data);
        m_dataSize = other->m_dataSize;
        other->m_dataSize = 0;
    }
    if (m_metricsSize == 0 && other->m_metricsSize != 0) {
        m_metrics = std::move(other->m_metrics);
        m_metricsSize = other->m_metricsSize;
        other->m_metricsSize = 0;
    }
    delete other;
}

GByteBlock* GGlyphCacheNode::data() const { return m_data ? new GByteBlock(m_data.get(), m_dataSize, 0) : nullptr; }

GByteBlock* GGlyphCacheNode::metrics() const
{
    return m_metrics ? new GByteBlock(m_metrics.get(), m_metricsSize, 0) : nullptr;
}

bool GGlyphCacheNode::isEquivalent(const MPersistentObject* other) const
{
    if (!isSameObject(this, other)) return false;
    const auto* that = static_cast<const GGlyphCacheNode*>(other);
    // Sizes are compared first, so memcmp cannot read past the shorter array; the pointer test
    // then also settles two absent arrays.
    if (m_dataSize != that->m_dataSize) return false;
    if (m_data.get() == that->m_data.get()) return true;
    if (!m_data || !that->m_data) return false;
    return std::memcmp(m_data.get(), that->m_data.get(), m_dataSize) == 0;
}

template <class Sink>
void GGlyphCacheNode::saveFields(Sink& sink) const
{
    sink << version() << m_dataSize;
    putBlock(sink, m_data.get(), m_dataSize);
    sink << m_metricsSize;
    putBlock(sink, m_metrics.get(), m_metricsSize);
}

template <class Source>
void GGlyphCacheNode::restoreFields(Source& source)
{
    // Everything is read into locals and moved into the node only after the last check, so a
    // failed read leaves the old bytes and sizes as they were. The order must match saveFields.
    if (!readVersion(source)) return;
    uint32_t dataSize = 0;
    source >> dataSize;
    if (!source.good() || !source.checkCount(dataSize)) return;
    std::unique_ptr<uint8_t[]> data(dataSize != 0 ? new uint8_t[dataSize] : nullptr);
    getBlock(source, data.get(), dataSize);
    uint32_t metricsSize = 0;
    source >> metricsSize;
    if (!source.good() || !source.checkCount(metricsSize)) return;
    std::unique_ptr<uint8_t[]> metrics(metricsSize != 0 ? new uint8_t[metricsSize] : nullptr);
    getBlock(source, metrics.get(), metricsSize);
    if (!source.good()) return;
    m_data = std::move(data);
    m_dataSize = dataSize;
    m_metrics = std::move(metrics);
    m_metricsSize = metricsSize;
}

template class MPersistentClass<GGlyphCacheNode, MPersistentObject, ClassID::GGlyphCacheNode>;
