#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>

class GByteBlock;

// One cached glyph: its data block and its metrics block, each owned and
// possibly absent.
class GGlyphCacheNode : public MPersistentClass<GGlyphCacheNode, MPersistentObject, ClassID::GGlyphCacheNode> {
public:
    GGlyphCacheNode() = default;
    // Takes the blocks' bytes (a borrowed block is copied) and deletes the
    // block objects; either may be null.
    GGlyphCacheNode(GByteBlock* data, GByteBlock* metrics);
    GGlyphCacheNode(const GGlyphCacheNode& other);
    ~GGlyphCacheNode() override;

    // Takes the other's data and metrics where this node has none, then
    // deletes the other node.
    virtual void merge(GGlyphCacheNode* other);
    // A new block borrowing the node's bytes, or null; the caller deletes the
    // block object only.
    [[nodiscard]] virtual GByteBlock* data() const;
    virtual uint32_t dataSize() const { return m_dataSize; }
    [[nodiscard]] virtual GByteBlock* metrics() const;
    virtual uint32_t metricsSize() const { return m_metricsSize; }
    // Same class, equal keys and equal data bytes; metrics are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_dataSize = 0;
    std::unique_ptr<uint8_t[]> m_metrics;
    uint32_t m_metricsSize = 0;
};

extern template class MPersistentClass<GGlyphCacheNode, MPersistentObject, ClassID::GGlyphCacheNode>;
