/*
 * Shows a path to the outside as a leaf, with an iterator that yields nothing, while boundingBox
 * reaches the real children by calling the composite's iterator by its qualified name. The box is
 * the union over figures and nested paths, the latter measured by recursion. The closed flag
 * follows a version word in the stored form, and the extraction operators accept only an object of
 * exactly this class.
 */
#include "engine/commands/GPathGraphic.h"

#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MNullIterator.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <memory>

namespace {

KV_REGISTER_CLASS(GPathGraphic);

bool isPathGraphic(const RWCollectable& object)
{
    // The cast comes first because isA is asked of an MPersistentObject; a collectable of another
    // kind gives null and is refused.
    const auto* path = dynamic_cast<const MPersistentObject*>(&object);
    return path != nullptr && path->isA() == ClassID::GPathGraphic;
}

void widenPathBox(GRect& box, const GRect& by)
{
    box.setLeft(std::min(box.left(), by.left()));
    box.setTop(std::min(box.top(), by.top()));
    box.setRight(std::max(box.right(), by.right()));
    box.setBottom(std::max(box.bottom(), by.bottom()));
}

}  // namespace

bool GPathGraphic::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    return other != nullptr && other->isA() == isA() && static_cast<const GPathGraphic*>(other)->m_closed == m_closed &&
        GGraphicComposite::isEquivalent(other);
}

MIterator* GPathGraphic::newIterator() const { return new MNullIterator; }

uint16_t GPathGraphic::accept(GVisitor* visitor) { return visitor->visitPathGraphic(this); }

GRect& GPathGraphic::boundingBox(GRect& box) const
{
    box = GRect();
    bool first = true;
    // The children as the composite holds them; this path's own iterator
    // shows none.
    const std::unique_ptr<MIterator> children(GGraphicComposite::newIterator());
    // The iterator is advanced before the first key is read, so it starts ahead of the first
    // child.
    while (children && ++*children) {
        const MPersistentObject* child = children->key();
        GRect childBox;
        if (child == nullptr) continue;
        if (child->isKindOf(ClassID::GFigureGraphic))
            childBox = static_cast<const GFigureGraphic*>(child)->boundingBox();
        else if (child->isKindOf(ClassID::GPathGraphic))
            static_cast<const GPathGraphic*>(child)->boundingBox(childBox);
        else
            continue;
        // The first box is copied, not merged, or the zero box would pull the union to the origin:
        // left, top, right, bottom of (10, 10, 20, 20) and (30, 5, 40, 15) give (10, 5, 40, 20),
        // not (0, 0, 40, 20).
        if (first)
            box = childBox;
        else
            widenPathBox(box, childBox);
        first = false;
    }
    return box;
}

template <class Sink>
void GPathGraphic::saveFields(Sink& sink) const
{
    sink << version() << m_closed;
}

template <class Source>
void GPathGraphic::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t closed = 0;
    source >> closed;
    // A failed read keeps the flag the path had before.
    if (source.good()) m_closed = closed;
}

template class MPersistentClass<GPathGraphic, GGraphicComposite, ClassID::GPathGraphic>;

RWvistream& operator>>(RWvistream& stream, GPathGraphic*& path)
{
    // A null result stays null through both casts.
    path = static_cast<GPathGraphic*>(static_cast<MPersistentObject*>(tryRecursiveRestore(stream, isPathGraphic)));
    return stream;
}

RWFile& operator>>(RWFile& file, GPathGraphic*& path)
{
    path = static_cast<GPathGraphic*>(static_cast<MPersistentObject*>(tryRecursiveRestore(file, isPathGraphic)));
    return file;
}
