/*
 * Implements a clip whose area is a path command that it owns. Copying, assigning and restoring
 * each give the clip a path object of its own, so two clips do not share one. A clip without a
 * path is valid, and every operation here that looks at the path allows for null.
 */
#include "engine/commands/GClipToPath.h"

#include "engine/commands/GCommand.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GClipToPath);

// The test restoreFields gives the restore. Asking for a GCommand as well as the class ID is what
// makes the static casts there valid.
bool isClipPath(const RWCollectable& object)
{
    const auto* command = dynamic_cast<const GCommand*>(&object);
    return command != nullptr && command->isKindOf(ClassID::GPathGraphic);
}

GCommand* copyOfPath(const GCommand* path) { return path == nullptr ? nullptr : static_cast<GCommand*>(path->copy()); }

}  // namespace

GClipToPath::GClipToPath() = default;

GClipToPath::GClipToPath(GCommand* path, int32_t clipRegion, int32_t clipRule, const int32_t& key)
    : MPersistentClass(clipRegion, clipRule, key), m_path(path)
{ }

GClipToPath::GClipToPath(const GClipToPath& other) : MPersistentClass(other), m_path(copyOfPath(other.m_path.get())) { }

GClipToPath& GClipToPath::operator=(const GClipToPath& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    // The argument is evaluated first, so the copy exists before reset deletes the old path.
    m_path.reset(copyOfPath(other.m_path.get()));
    return *this;
}

GClipToPath::~GClipToPath() = default;

uint16_t GClipToPath::sendTo(GVisitor* visitor) { return visitor->visitClipToPath(this); }

bool GClipToPath::isEquivalent(const MPersistentObject* other) const
{
    // The class test must come before the static cast below, which relies on it.
    if (other == nullptr || other->isA() != isA() || !GClip::isEquivalent(other)) return false;
    const GCommand* theirs = static_cast<const GClipToPath*>(other)->m_path.get();
    if (m_path == nullptr || theirs == nullptr) return m_path == nullptr && theirs == nullptr;
    return m_path->isEquivalent(theirs);
}

int32_t GClipToPath::boundingBox(GRect& box) const
{
    // The constructor takes any command, so this cast is a real test: a missing path and a command
    // that is no path graphic both answer 0 and leave the box untouched.
    const auto* path = dynamic_cast<const GPathGraphic*>(m_path.get());
    if (path == nullptr) return 0;
    path->boundingBox(box);
    return 1;
}

template <class Sink>
void GClipToPath::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_path.get());
}

// The path the clip had goes first; anything read that is not a path
// graphic fails the stream and leaves the clip without a path.
template <class Source>
void GClipToPath::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    m_path.reset();
    RWCollectable* path = tryRecursiveRestore(source, isClipPath, eRestoreUse_Owned);
    m_path.reset(static_cast<GCommand*>(static_cast<MPersistentObject*>(path)));
}

template class MPersistentClass<GClipToPath, GClip, ClassID::GClipToPath>;
