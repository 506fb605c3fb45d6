/*
 * Implements a pattern paint as a light handle on a counted body that other paints may hold too.
 * Copying and assigning share the body and add a use, and release takes one off and deletes the
 * body when the last use goes. The two flags belong to the paint itself, while the bitmap and
 * pattern identifier live in the body. Sending the paint as pen or brush calls back into the
 * visitor with this paint, or gives 0 without a visitor.
 */
#include "engine/raster/GRasterPaint.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GRasterPaintImp.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GRasterPaint);

bool isBody(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GRasterPaintImp);
}

}  // namespace

// The new body already starts with one use, which is this paint's, so nothing is added here. With
// first 1 and second 0 both flags become 1; with 0 and 1 only m_builtIn does.
GRasterPaint::GRasterPaint(const GBitmap& bitmap, int32_t first, int32_t second)
    : m_body(new GRasterPaintImp(bitmap)), m_hatched(first), m_builtIn(first | second)
{ }

GRasterPaint::GRasterPaint(const GRasterPaint& other)
    : MPersistentClass(other), m_hatched(other.m_hatched), m_builtIn(other.m_builtIn)
{
    hold(other.m_body);
}

GRasterPaint& GRasterPaint::operator=(const GRasterPaint& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    GRasterPaintImp* body = other.m_body;
    // The use is added before the old body is released, so a body held by just these two paints
    // goes from 2 to 3 and back to 2, and never gets near deletion.
    if (body != nullptr) body->addUse();
    release();
    m_body = body;
    m_hatched = other.m_hatched;
    m_builtIn = other.m_builtIn;
    return *this;
}

GRasterPaint::~GRasterPaint() { release(); }

void GRasterPaint::hold(GRasterPaintImp* body)
{
    if (body != nullptr) body->addUse();
    m_body = body;
}

void GRasterPaint::release()
{
    if (m_body != nullptr && m_body->releaseUse()) delete m_body;
    m_body = nullptr;
}

uint16_t GRasterPaint::sendAsPen(GVisitor* visitor) { return visitor == nullptr ? 0 : visitor->setPenPattern(this); }

uint16_t GRasterPaint::sendAsBrush(GVisitor* visitor)
{
    return visitor == nullptr ? 0 : visitor->setBrushPattern(this);
}

bool GRasterPaint::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA()) return false;
    const GRasterPaintImp* theirs = static_cast<const GRasterPaint*>(other)->m_body;
    // With at least one side null, the pointers are equal only when both are null.
    if (m_body == nullptr || theirs == nullptr) return m_body == theirs;
    return m_body->isEquivalent(theirs);
}

int16_t GRasterPaint::patternId() const { return m_body != nullptr ? m_body->patternId() : 0; }

GBitmap* GRasterPaint::bitmap()
{
    // A default body also starts with one use, so this paint holds it without calling addUse.
    if (m_body == nullptr) m_body = new GRasterPaintImp;
    return m_body->bitmap();
}

void GRasterPaint::setPatternId(int16_t id)
{
    // The identifier is written to the shared body, so each paint holding that body sees the
    // change.
    if (m_body != nullptr) m_body->setPatternId(id);
}

template <class Sink>
void GRasterPaint::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_body) << m_hatched << m_builtIn;
}

// A body's restore leaves it without uses; each paint that reads it in the
// stream, the first included, adds one.
template <class Source>
void GRasterPaint::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // This paint's use of the old body ends before the new one is read; m_body is null until then.
    release();
    RWCollectable* object = tryRecursiveRestore(source, isBody);
    auto* body = static_cast<GRasterPaintImp*>(static_cast<MPersistentObject*>(object));
    if (body != nullptr) body->addUse();
    m_body = body;
    int32_t hatched = 0;
    int32_t builtIn = 0;
    source >> hatched >> builtIn;
    // The flags are read into locals and change together, only when both reads succeeded; the body
    // has been replaced by this point.
    if (!source.good()) return;
    m_hatched = hatched;
    m_builtIn = builtIn;
}

template class MPersistentClass<GRasterPaint, GPaint, ClassID::GRasterPaint>;
