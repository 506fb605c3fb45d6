#pragma once
#include "engine/commands/GGraphicComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class MIterator;
class RWFile;
class RWvistream;

// A path: figures and nested paths in drawing order, plus a closed flag for
// the sub-path it stands for. Filling, stroking and clipping travel as
// paths. A device takes a path as one drawing command: it answers like a
// leaf to the device chain and to deepCopy, while the graphic composite's own
// operations (insert, find, remove, ...) still reach its children.
class GPathGraphic : public MPersistentClass<GPathGraphic, GGraphicComposite, ClassID::GPathGraphic> {
public:
    GPathGraphic() = default;
    // `state` is a graphics bundle or null; not closed.
    GPathGraphic(MPersistentObject* state, const int32_t& key) : MPersistentClass(state, key) { }
    // Shares the children; copies the closed flag.
    GPathGraphic(const GPathGraphic& other) = default;
    GPathGraphic& operator=(const GPathGraphic& other) = default;

    // Same class and closed flag, and equivalent composite parts.
    bool isEquivalent(const MPersistentObject* other) const override;
    bool isComposite() const override { return false; }
    // An iterator with no child, the caller's.
    [[nodiscard]] MIterator* newIterator() const override;
    // visitPathGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    void setClosed() { m_closed = 1; }
    int32_t isClosed() const { return m_closed; }
    // Fills `box` with the union of the boxes of the figures and paths among
    // the direct children, (0, 0, 0, 0) when there is none, and answers it.
    // Worked out on every call.
    GRect& boundingBox(GRect& box) const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_closed = 0;
};

extern template class MPersistentClass<GPathGraphic, GGraphicComposite, ClassID::GPathGraphic>;

// A new path restored from the stream, the caller's; null when the stream
// holds none.
RWvistream& operator>>(RWvistream& stream, GPathGraphic*& path);
RWFile& operator>>(RWFile& file, GPathGraphic*& path);
