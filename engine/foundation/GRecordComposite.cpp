/*
 * Extends the searches of a single record to an ordered tree of them. Each operation tries this
 * record first and then walks the children in order, depth first, until one succeeds. Extract and
 * replace also stop at the first child that matches directly, and they update the child list along
 * with the file; fetch changes neither. Saving writes the number of children and then the
 * children, and restoring reads them back in that order.
 */
#include "engine/foundation/GRecordComposite.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GRecordComposite);

// The cast also accepts classes derived from GRecord, so nested composites and proxies pass as
// children.
bool isRecord(const RWCollectable& object) { return dynamic_cast<const GRecord*>(&object) != nullptr; }

}  // namespace

GRecordComposite::GRecordComposite(const MPersistentObject& object) : MPersistentClass(object) { }

bool GRecordComposite::isComposite() const { return true; }

void GRecordComposite::insertRecord(GRecordHandle record)
{
    if (record) m_children.push_back(std::move(record));
}

uint32_t GRecordComposite::recordCount() const
{
    // A composite adds nothing for itself: one holding a leaf and an empty composite counts 1.
    uint32_t count = 0;
    for (const GRecordHandle& child : m_children)
        count += child->recordCount();
    return count;
}

MHandle<MPersistentObject> GRecordComposite::extract(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    MHandle<MPersistentObject> found = GRecord::extract(match, imp);
    if (found) return found;
    for (size_t i = 0; i < m_children.size(); ++i) {
        // The copied handle keeps the child's record alive through its own call and past its
        // removal from the list.
        const GRecordHandle child = m_children[i];
        if (match.matches(*child)) {
            found = child->extract(match, imp);
            removeAt(i);
            return found;
        }
        // A match deeper down is removed by the list that directly holds it, or inside the nested
        // file in the case of a proxy, so the child itself stays here.
        found = child->extract(match, imp);
        if (found) return found;
    }
    return found;
}

// A child replaced as a whole gets a new record, which the store appended to
// the index; it moves into the child's place here.
int GRecordComposite::replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    // When this record itself is replaced, its new record is left for the parent's loop to put in
    // place, since only the parent knows the position.
    if (GRecord::replace(match, object, imp) == 1) return 1;
    int result = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        // The index may be this very list, and appending to it can move the vector's storage.
        // Access by position and a copied handle survive that; a reference or iterator into the
        // vector would not.
        const GRecordHandle child = m_children[i];
        if (match.matches(*child)) {
            result = child->replace(match, object, imp);
            if (result == 1) {
                // If this list is the index [A, B, C] and B is replaced by N, the store leaves [A,
                // B, C, N]; taking N off the end and assigning it to place 1 gives [A, N, C]. This
                // runs only on result 1, as otherwise the last entry could be an unrelated record.
                GRecordHandle replacement = imp.index().takeLast();
                if (replacement) m_children[i] = std::move(replacement);
            }
            return result;
        }
        result = child->replace(match, object, imp);
        if (result == 1) return 1;
    }
    return result;
}

MHandle<MPersistentObject> GRecordComposite::fetch(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    MHandle<MPersistentObject> found = GRecord::fetch(match, imp);
    if (found) return found;
    // A matching record whose object cannot be read (a damaged file) does
    // not end the search: a later record with the same key or class, such
    // as one stored since, still answers.
    for (const GRecordHandle& child : m_children) {
        found = child->fetch(match, imp);
        if (found) return found;
    }
    return found;
}

void GRecordComposite::clear() { m_children.clear(); }

uint32_t GRecordComposite::entries() const { return static_cast<uint32_t>(m_children.size()); }

GRecordHandle GRecordComposite::takeLast()
{
    if (m_children.empty()) return nullptr;
    GRecordHandle last = std::move(m_children.back());
    m_children.pop_back();
    return last;
}

void GRecordComposite::removeAt(size_t index)
{
    if (index < m_children.size()) m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
}

template <class Sink>
void GRecordComposite::saveFields(Sink& sink) const
{
    sink << version() << static_cast<uint32_t>(m_children.size());
    for (const GRecordHandle& child : m_children)
        sink << child.get();
}

template <class Source>
void GRecordComposite::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // An unreadable version returns above with the old children kept. From here on they are gone,
    // and a later failure leaves those restored so far.
    m_children.clear();
    uint32_t count = 0;
    source >> count;
    if (!source.good() || !source.checkCount(count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        // The static_cast below relies on the isRecord test passed here. The pointer is owned but
        // not yet in a handle, hence the delete on failure. Null results are skipped, so the list
        // can end up shorter than count.
        RWCollectable* child = tryRecursiveRestore(source, isRecord, eRestoreUse_Owned);
        if (!source.good()) {
            delete child;
            return;
        }
        if (child != nullptr) m_children.emplace_back(static_cast<GRecord*>(child));
    }
}

template class MPersistentClass<GRecordComposite, GRecord, ClassID::GRecordComposite>;
