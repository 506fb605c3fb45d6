/*
 * Gives a tree node children that live in a file, by passing stores, searches, replacements and
 * extracts on to the implementation that has the file open. A process-wide list gains an entry
 * when an object opens and loses one when it closes; attach() searches it by name first, so
 * objects with the same name end up on one implementation. imp() opens a closed object at first
 * use, and the implementation's index does the lookup, with the file passed in to reach the stored
 * bytes. m_fileName must not change while the object is open, because close() finds its list entry
 * by that name.
 */
#include "engine/foundation/MPersistentCompositeOnDisk.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "engine/foundation/MRecordIterator.h"
#include "engine/foundation/StringConversion.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <list>

namespace {

KV_REGISTER_CLASS(MPersistentCompositeOnDisk);

// One entry for each open object, holding the file's implementation; the
// list lets go of what it still holds when the library unloads.
struct OpenFile {
    RWCString name;
    MHandle<MPersistentCompositeOnDiskImp> imp;
};

// Released front to back, so that closes run while the list is still whole.
struct OpenFileList {
    std::list<OpenFile> files;
    ~OpenFileList()
    {
        while (!files.empty()) {
            // The handle is moved out and its entry popped before the handle goes out of scope, so
            // an implementation that closes its file here is no longer in the list.
            MHandle<MPersistentCompositeOnDiskImp> imp = std::move(files.front().imp);
            files.pop_front();
        }
    }
};

std::list<OpenFile>& openFiles()
{
    static OpenFileList list;
    return list.files;
}

// Names are compared as text, so two spellings of one path count as two files. An empty handle
// means that no open object has the name.
MHandle<MPersistentCompositeOnDiskImp> findOpen(const RWCString& name)
{
    for (const OpenFile& entry : openFiles())
        if (entry.name == name) return entry.imp;
    return {};
}

using Guard = MPersistentCompositeOnDiskImp::Lock;

}  // namespace

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(int32_t temporary) : m_temporary(temporary) { }

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const RWWString& name, int32_t temporary, const int32_t& key)
    : MPersistentClass(key), m_temporary(temporary)
{
    // The name has to be in place before open(), which searches the list by it.
    WideToNarrow(name, m_fileName);
    open();
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const RWCString& hostPath, int32_t temporary, const int32_t& key)
    : MPersistentClass(key), m_fileName(hostPath), m_temporary(temporary)
{
    open();
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other)
    : MPersistentClass(other), m_fileName(other.m_fileName), m_temporary(other.m_temporary)
{
    Guard guard;
    // The state is not copied but earned through attach(), which adds a list entry for the copy.
    // Copying m_state and m_imp alone would let the copy's close() remove the entry of another
    // holder.
    if (other.m_state == eState_Open) attach();
}

MPersistentCompositeOnDisk& MPersistentCompositeOnDisk::operator=(const MPersistentCompositeOnDisk& other)
{
    if (this == &other) return *this;
    Guard guard;
    // Closing comes before the name is overwritten, since the list entry is found by the old name.
    // If the other object is open on the same file, its own entry keeps the implementation alive
    // meanwhile.
    close();
    MPersistentObject::operator=(other);
    m_fileName = other.m_fileName;
    m_temporary = other.m_temporary;
    if (other.m_state == eState_Open) attach();
    return *this;
}

MPersistentCompositeOnDisk::~MPersistentCompositeOnDisk()
{
    Guard guard;
    // The mark has to be set before close(), which lets go of m_imp. One temporary holder is
    // enough to mark the file for all who share it, and the deletion waits for the
    // implementation's destructor.
    if (m_temporary == 1 && m_imp) m_imp->deleteFileWhenClosed();
    close();
    m_imp.release();
}

// Two closed objects with the same class, name and flag are equivalent, as both have an empty
// handle. The remembered error is not compared.
bool MPersistentCompositeOnDisk::isEquivalent(const MPersistentObject* other) const
{
    const auto* disk = dynamic_cast<const MPersistentCompositeOnDisk*>(other);
    return disk != nullptr && disk->isA() == isA() && disk->m_fileName == m_fileName && disk->m_state == m_state &&
        disk->m_imp == m_imp && disk->m_temporary == m_temporary;
}

void MPersistentCompositeOnDisk::storeHandle(const MHandle<MPersistentObject>& handle)
{
    // A null handle is dropped before imp() could open the file. The result of the store is
    // dropped too, so a caller learns of a file error through error().
    if (!handle) return;
    Guard guard;
    (void)imp().storeObject(*handle, false);
}

// Being first has no meaning in the file: the record joins the index in the same way as with
// storeHandle().
void MPersistentCompositeOnDisk::storeHandleFirst(const MHandle<MPersistentObject>& handle) { storeHandle(handle); }

MHandle<MPersistentObject> MPersistentCompositeOnDisk::extractEquivalent(const MPersistentObject* example)
{
    Guard guard;
    auto& file = imp();
    return file.index().extractBySerial(example, file);
}

MHandle<MPersistentObject> MPersistentCompositeOnDisk::extractByKey(const int32_t& key)
{
    Guard guard;
    auto& file = imp();
    return file.index().extractByKey(key, file);
}

MHandle<MPersistentObject> MPersistentCompositeOnDisk::extractByClassID(RWClassID id)
{
    Guard guard;
    auto& file = imp();
    return file.index().extractByClassID(id, file);
}

int MPersistentCompositeOnDisk::replaceStoredByKey(const int32_t& key, MPersistentObject* object)
{
    // A null replacement returns 0 before imp() is called, so it neither opens a closed file nor
    // removes what is stored.
    if (object == nullptr) return 0;
    Guard guard;
    auto& file = imp();
    return file.index().replaceByKey(key, *object, file);
}

int MPersistentCompositeOnDisk::replaceStoredByClassID(RWClassID id, MPersistentObject* object)
{
    if (object == nullptr) return 0;
    Guard guard;
    auto& file = imp();
    return file.index().replaceByClassID(id, *object, file);
}

int MPersistentCompositeOnDisk::replaceStoredEquivalent(const MPersistentObject* example, MPersistentObject* object)
{
    if (object == nullptr) return 0;
    Guard guard;
    auto& file = imp();
    return file.index().replaceBySerial(example, *object, file);
}

void MPersistentCompositeOnDisk::clear()
{
    Guard guard;
    imp().clearFile();
}

MHandle<MPersistentObject> MPersistentCompositeOnDisk::detectByKey(const int32_t& key) const
{
    auto& file = imp();
    return file.index().fetchByKey(key, file);
}

MHandle<MPersistentObject> MPersistentCompositeOnDisk::detectByClassID(RWClassID id) const
{
    auto& file = imp();
    return file.index().fetchByClassID(id, file);
}

MHandle<MPersistentObject> MPersistentCompositeOnDisk::detectEquivalent(const MPersistentObject* example) const
{
    auto& file = imp();
    return file.index().fetchBySerial(example, file);
}

bool MPersistentCompositeOnDisk::isComposite() const { return true; }

uint32_t MPersistentCompositeOnDisk::entries() const { return imp().index().recordCount(); }

uint32_t MPersistentCompositeOnDisk::nodeCount() const { return entries(); }

MIterator* MPersistentCompositeOnDisk::newIterator() const
{
    // Called for its effect: it opens a closed object, so that m_imp is set when the iterator
    // receives it. The caller owns the iterator.
    imp();
    return new MRecordIterator(m_imp);
}

void MPersistentCompositeOnDisk::open()
{
    Guard guard;
    // A second open must not add a second list entry, because close() removes just one.
    if (m_state == eState_Open) return;
    attach();
}

void MPersistentCompositeOnDisk::close()
{
    Guard guard;
    if (m_state == eState_Closed) return;
    m_state = eState_Closed;
    // The error is copied while the implementation is still held, so that error() can answer after
    // closing.
    if (m_imp) m_error = m_imp->error();
    auto& files = openFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Entries with one name share one implementation, so it does not matter which of them
        // goes, only that one does. With two holders the first close leaves one entry and the file
        // open; the second drops the last one.
        if (it->name == m_fileName) {
            files.erase(it);
            break;
        }
    }
    // Only open objects hold the file, so a closed one never keeps a second
    // implementation of it alive.
    m_imp.release();
}

void MPersistentCompositeOnDisk::setFile(const RWCString& hostPath, int32_t temporary)
{
    Guard guard;
    close();
    m_fileName = hostPath;
    m_temporary = temporary;
    // Reset after close(), which has just copied the old file's error into m_error.
    m_error = 0;
}

MHandle<MPersistentCompositeOnDiskImp> MPersistentCompositeOnDisk::implementation()
{
    // The returned handle shares the implementation, so the file stays open until that handle is
    // dropped as well, even if this object closes first.
    Guard guard;
    if (m_state == eState_Closed) open();
    return m_imp;
}

RWCString MPersistentCompositeOnDisk::fileName() const { return imp().fileName(); }

int32_t MPersistentCompositeOnDisk::error()
{
    // Refreshed while open; a closed object gives the value kept at its last close and is not
    // opened for the question.
    if (m_state == eState_Open && m_imp) m_error = m_imp->error();
    return m_error;
}

MPersistentCompositeOnDiskImp& MPersistentCompositeOnDisk::imp() const
{
    // Opening changes the state of an object that is const to its callers, hence the cast. The
    // lock is re-entrant, so methods that already hold a Guard can call this. The reference must
    // not be used after this object closes.
    auto* self = const_cast<MPersistentCompositeOnDisk*>(this);
    Guard guard;
    if (m_state == eState_Closed) self->open();
    return *m_imp;
}

// Becomes an open holder of the named file: shares the implementation that is
// open for it, or opens the file.
void MPersistentCompositeOnDisk::attach()
{
    // A new implementation is listed even when its file failed to open, so later holders share its
    // error instead of trying the file again. The key passed on is that of the object that opened
    // the file first.
    MHandle<MPersistentCompositeOnDiskImp> file = findOpen(m_fileName);
    if (!file) file = MHandle<MPersistentCompositeOnDiskImp>(new MPersistentCompositeOnDiskImp(m_fileName, key()));
    openFiles().push_back({m_fileName, file});
    m_imp = file;
    m_state = eState_Open;
}

template <class Sink>
void MPersistentCompositeOnDisk::saveFields(Sink& sink) const
{
    // The order must match readFileFields(): version, state, name, temporary flag. The state is
    // written although restoring skips it, so it cannot be left out without changing the stored
    // form.
    sink << version() << static_cast<int32_t>(m_state);
    m_fileName.saveOn(sink);
    sink << m_temporary;
}

// A restored object is open on the named file when the file exists; stored
// data never makes a file appear.
template <class Source>
void MPersistentCompositeOnDisk::restoreFields(Source& source)
{
    RWCString name;
    int32_t temporary = 0;
    // The fields go into locals first, so a short form or another version leaves this object as it
    // was, still open if it was open.
    if (!readFileFields(source, name, temporary)) return;
    Guard guard;
    close();
    m_fileName = name;
    m_temporary = temporary;
    if (!m_fileName.isNull() && kv::platform::pathExists(m_fileName.data())) attach();
}

// The header declares this instantiation extern, so the code for it comes from here. It has to
// follow the definitions of saveFields() and restoreFields().
template class MPersistentClass<MPersistentCompositeOnDisk, MPersistentObject, ClassID::MPersistentCompositeOnDisk>;
