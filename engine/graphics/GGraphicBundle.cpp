/*
 * Gives a drawing state named access to its members, which live among its ordinary children. The
 * setters, takers and getters are one-line wrappers that pick a member key and go through
 * setMember, takeMember or member. Setting stamps the key on the attribute before inserting it,
 * and the other two find it again by that key alone. Streaming adds only a version word here.
 */
#include "engine/graphics/GGraphicBundle.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GGraphicBundle);

// The member keys, passed by reference.
constexpr int32_t kBrushKey = eAttr_GraphicBrush;
constexpr int32_t kCapKey = eAttr_GraphicLineCap;
constexpr int32_t kClipKey = eAttr_Clip;
constexpr int32_t kFillModeKey = eAttr_GraphicFillMode;
constexpr int32_t kJoinKey = eAttr_GraphicLineJoin;
constexpr int32_t kPenKey = eAttr_GraphicPen;
constexpr int32_t kRasterOperationKey = eAttr_GraphicRasterOperation;

}  // namespace

GGraphicBundle::GGraphicBundle() : MPersistentClass(eAttr_GraphicState) { }

// Delegating drops the argument, so both constructors give the same key.
GGraphicBundle::GGraphicBundle(int32_t) : GGraphicBundle() { }

void GGraphicBundle::setBrush(GAttribute* attribute) { setMember(kBrushKey, attribute); }

void GGraphicBundle::setCap(GAttribute* attribute) { setMember(kCapKey, attribute); }

void GGraphicBundle::setClip(GAttribute* attribute) { setMember(kClipKey, attribute); }

void GGraphicBundle::setFillMode(GAttribute* attribute) { setMember(kFillModeKey, attribute); }

void GGraphicBundle::setJoin(GAttribute* attribute) { setMember(kJoinKey, attribute); }

void GGraphicBundle::setPen(GAttribute* attribute) { setMember(kPenKey, attribute); }

void GGraphicBundle::setRasterOperation(GAttribute* attribute) { setMember(kRasterOperationKey, attribute); }

GAttribute* GGraphicBundle::takeBrush() { return takeMember(kBrushKey); }

GAttribute* GGraphicBundle::takeCap() { return takeMember(kCapKey); }

GAttribute* GGraphicBundle::takeClip() { return takeMember(kClipKey); }

GAttribute* GGraphicBundle::takeFillMode() { return takeMember(kFillModeKey); }

GAttribute* GGraphicBundle::takeJoin() { return takeMember(kJoinKey); }

GAttribute* GGraphicBundle::takePen() { return takeMember(kPenKey); }

GAttribute* GGraphicBundle::takeRasterOperation() { return takeMember(kRasterOperationKey); }

GAttribute* GGraphicBundle::brush() const { return member(kBrushKey); }

GAttribute* GGraphicBundle::cap() const { return member(kCapKey); }

GAttribute* GGraphicBundle::clip() const { return member(kClipKey); }

GAttribute* GGraphicBundle::fillMode() const { return member(kFillModeKey); }

GAttribute* GGraphicBundle::join() const { return member(kJoinKey); }

GAttribute* GGraphicBundle::pen() const { return member(kPenKey); }

GAttribute* GGraphicBundle::rasterOperation() const { return member(kRasterOperationKey); }

// The insert rules, reached without asking the kind of an attribute.
void GGraphicBundle::setMember(const int32_t& key, GAttribute* attribute)
{
    // Setting null changes nothing and does not clear the member; the matching take method removes
    // one.
    if (attribute == nullptr) return;
    // The key goes on before the insert, so the attribute already carries its member key when
    // place receives it.
    attribute->setKey(key);
    place(attribute, true);
}

// Children are attributes, so what a remove hands back is one too.
GAttribute* GGraphicBundle::takeMember(const int32_t& key)
{
    MPersistentObject* found = findByKey(key);
    // The null test keeps remove from being called when no child has the key.
    return found != nullptr ? static_cast<GAttribute*>(remove(found)) : nullptr;
}

// As findByKey searches, in pre-order: a leaf answers for itself alone, so
// only a composite child is searched below.
GAttribute* GGraphicBundle::member(const int32_t& key) const
{
    const GCountedPtrVector& list = children();
    for (uint32_t i = 0; i < list.length(); ++i) {
        MPersistentObject* child = list.at(i).get();
        // A child's own key is tested before its contents, so a composite that carries the key
        // wins over a match inside it.
        if (child->key() == key) return static_cast<GAttribute*>(child);
        if (!child->isComposite()) continue;
        // The first match ends the search. If a composite child holding a pen (key 160) comes
        // before a direct pen child, pen() answers the nested one.
        if (MPersistentObject* found = child->findByKey(key)) return static_cast<GAttribute*>(found);
    }
    return nullptr;
}

template <class Sink>
void GGraphicBundle::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested.
template <class Source>
void GGraphicBundle::restoreFields(Source& source)
{
    uint32_t stored = 0;
    // Reading the word keeps the source in step with saveFields, which wrote exactly one.
    source >> stored;
}

// The header declares this instantiation extern, so its definition must come from here, where the
// bodies of the saveFields and restoreFields templates are visible.
template class MPersistentClass<GGraphicBundle, GState, ClassID::GGraphicBundle>;
