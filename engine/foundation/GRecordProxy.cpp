/*
 * Carries a search from the index of one on-disk composite into another composite stored within
 * it. A match on the proxy itself concerns the nested composite as a whole and goes to the outer
 * file through imp. Otherwise the kind of the Match selects the corresponding call on the held
 * copy, which searches on its own account. That search can reach further proxies, so all of them
 * share one depth counter.
 */
#include "engine/foundation/GRecordProxy.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GRecordProxy);

// Nested files may name each other; a search stops descending past this depth.
constexpr int kMaxNesting = 16;
// One counter serves every proxy because each level of a nested chain may pass through a different
// one. It is back at 0 once the outermost search has returned.
int gNesting = 0;

// Counts one level of descent into a nested file for as long as it lives.
class Descent {
public:
    Descent() { ++gNesting; }
    ~Descent() { --gNesting; }
    Descent(const Descent&) = delete;
    Descent& operator=(const Descent&) = delete;
    // The constructor has already counted the current level, so the 16th descent is allowed and
    // the 17th refused.
    bool allowed() const { return gNesting <= kMaxNesting; }
};

}  // namespace

GRecordProxy::GRecordProxy(const MPersistentObject& object) : MPersistentClass(object), m_held(object.copy()) { }

// m_held has a single owner, so a copied proxy needs its own copy of the held object; a proxy
// holding nothing copies to one holding nothing.
GRecordProxy::GRecordProxy(const GRecordProxy& other)
    : MPersistentClass(other), m_held(other.m_held ? other.m_held->copy() : nullptr)
{ }

GRecordProxy::~GRecordProxy() = default;

MHandle<MPersistentObject> GRecordProxy::extract(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    if (match.matches(*this)) return imp.extractRecord(*this);
    // This must be a named local: it lives until the function returns, so the nested call in the
    // return statement runs while its level is counted. The destructor undoes the count on the
    // refused path too.
    Descent descent;
    if (!m_held || !descent.allowed()) return MHandle<MPersistentObject>::nil;
    switch (match.kind) {
    case Match::eKind_ClassID:
        return m_held->extractByClassID(match.classID);
    case Match::eKind_Key:
        return m_held->extractByKey(match.key);
    case Match::eKind_Serial:
        return m_held->extractEquivalent(match.example);
    }
    return MHandle<MPersistentObject>::nil;
}

// Unlike the other searches, a replace by serial number inside the nested
// file needs the nested composite's own operation.
int GRecordProxy::replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    if (match.matches(*this)) return imp.replaceRecord(*this, object) ? 1 : 0;
    Descent descent;
    if (!m_held || !descent.allowed()) return 0;
    // The held object's replace calls take a non-const pointer, while this interface passes the
    // object as const.
    auto* replacement = const_cast<MPersistentObject*>(&object);
    switch (match.kind) {
    case Match::eKind_ClassID:
        return m_held->replaceStoredByClassID(match.classID, replacement);
    case Match::eKind_Key:
        return m_held->replaceStoredByKey(match.key, replacement);
    case Match::eKind_Serial:
        // A held object of any other class has no such operation here, and the answer is 0 as for
        // no match.
        if (auto* nested = dynamic_cast<MPersistentCompositeOnDisk*>(m_held.get()))
            return nested->replaceStoredEquivalent(match.example, replacement);
        return 0;
    }
    return 0;
}

MHandle<MPersistentObject> GRecordProxy::fetch(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    // The answer is final even when it is nil: a match on the proxy never goes on into the nested
    // file.
    if (match.matches(*this)) return imp.fetchRecord(*this);
    Descent descent;
    if (!m_held || !descent.allowed()) return MHandle<MPersistentObject>::nil;
    switch (match.kind) {
    case Match::eKind_ClassID:
        return m_held->detectByClassID(match.classID);
    case Match::eKind_Key:
        return m_held->detectByKey(match.key);
    case Match::eKind_Serial:
        return m_held->detectEquivalent(match.example);
    }
    return MHandle<MPersistentObject>::nil;
}

template <class Sink>
void GRecordProxy::saveFields(Sink& sink) const
{
    sink << version();
    sink << m_held.get();
}

template <class Source>
void GRecordProxy::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The first reset destroys the old held object before the new one is read; within the second
    // call alone, the reading would come first. An unreadable version returns earlier and keeps
    // the old object.
    m_held.reset();
    m_held.reset(restoreOwnedObject(source));
}

template class MPersistentClass<GRecordProxy, GRecord, ClassID::GRecordProxy>;
