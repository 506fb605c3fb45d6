/*
 * Presents a file of command records as a command list, passing storing, finding, extracting and
 * replacing on to m_list. Two states exist side by side: the in-memory one inherited from
 * GCommand, which tells newIterator which fonts to load, and one kept as a record in the file.
 * setState and state deal with the first, assignState, getState and storedState with the second.
 * m_madeFile, together with the list's temporary mark, decides whether the destructor may delete
 * the file.
 */
#include "engine/commands/GCommandCompositeOnDisk.h"

#include "engine/commands/GOnDiskCommandIterator.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MOnDiskIterator.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileJournal.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/text/TextConversion.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

namespace {

KV_REGISTER_CLASS(GCommandCompositeOnDisk);

RWCString hostPathOf(const RWWString& name) { return RWCString(kv::platform::utf16ToUtf8(name.str()).c_str()); }

// The text of a string attribute under `key`, empty when there is none.
const RWCString* spoolText(const MPersistentObject* state, int32_t key)
{
    const auto* text = dynamic_cast<const GStringAttribute*>(state->findByKey(key));
    return text != nullptr && !text->value().isNull() ? &text->value() : nullptr;
}

}  // namespace

// Here only deepCopy passes true for `made`, having just created the file; the other constructors
// leave the flag false, so their destructor closes the list and does not remove the file by name.
GCommandCompositeOnDisk::GCommandCompositeOnDisk(
    const RWCString& hostPath, int32_t temporary, const int32_t& key, bool made)
    : MPersistentClass(key), m_list(hostPath, temporary, key), m_madeFile(made)
{ }

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const RWWString& name, int32_t temporary, const int32_t& key)
    : MPersistentClass(key), m_list(hostPathOf(name), temporary, key)
{ }

GCommandCompositeOnDisk::GCommandCompositeOnDisk(
    const RWWString& name, MPersistentObject* state, int32_t temporary, const int32_t& key)
    : MPersistentClass(state, key), m_list(hostPathOf(name), temporary, key)
{ }

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other)
    : MPersistentClass(other), m_list(other.m_list)
{ }

GCommandCompositeOnDisk& GCommandCompositeOnDisk::operator=(const GCommandCompositeOnDisk& other)
{
    if (this == &other) return *this;
    GCommand::operator=(other);
    m_list = other.m_list;
    // The list now stands for the other's file, which this object did not make and so must not
    // remove.
    m_madeFile = false;
    return *this;
}

GCommandCompositeOnDisk::~GCommandCompositeOnDisk()
{
    // A list that names a file it did not make lets go of it first, so that
    // the file is never deleted on its account.
    if (!m_madeFile || m_list.temporary() != 1) {
        m_list.close();
        return;
    }
    if (m_list.state() == MPersistentCompositeOnDisk::eState_Open) return;  // the last holder deletes it
    // A closed list has no open holder left to do the deletion, so the file and its journal are
    // removed by name.
    MPersistentCompositeOnDiskImp::Lock guard;
    (void)RWFile::Remove(m_list.name().data());
    (void)RWFile::Remove(RWFileJournal::journalName(m_list.name().data()).c_str());
}

// Creates the file first, then opens a list on it, copies the in-memory state and the records, and
// closes it. `whole` turns false at the first failure, after which the half-written file is
// removed and null returned.
MPersistentObject* GCommandCompositeOnDisk::deepCopy() const
{
    std::string name;
    {
        MPersistentCompositeOnDiskImp::Lock guard;
        const auto made = kv::platform::createExclusiveFile(std::filesystem::path(m_list.name().data()));
        if (!made) return nullptr;
        // The name is kept apart from the copy because the clean-up at the end needs it after the
        // copy is gone.
        name = made->path().string();
    }
    auto copy = std::make_unique<GCommandCompositeOnDisk>(RWCString(name.c_str()), m_list.temporary(), key(), true);
    if (const MPersistentObject* own = state()) copy->setState(own->deepCopy());
    bool whole = copy->error() == 0;
    {
        // The records as they are stored (the stored state among them),
        // without loading the job's fonts.
        MOnDiskIterator records(m_list);
        // `whole` is tested before the iterator advances, so no further record is read once one
        // has failed.
        while (whole && ++records) {
            const MHandle<MPersistentObject> record = records.handle();
            // Goes to the inner list directly: this class's storeHandle drops anything that is not
            // a command, and the stored state among the records may be of another kind.
            if (record) copy->m_list.storeHandle(record);
            // A record that could not be read back counts as a failure too, so a copy with gaps is
            // not returned.
            whole = record && copy->error() == 0;
        }
    }
    // Closing writes the index, which can fail as well, so the error is asked for again
    // afterwards.
    if (whole) copy->close();
    if (whole && copy->error() == 0) return copy.release();
    // The copy must be closed before it is destroyed: the destructor of a temporary copy removes
    // the file by name only when the list is not open.
    copy->close();
    const bool temporary = copy->m_list.temporary() == 1;
    copy.reset();
    // A temporary copy removed its file itself.
    if (!temporary) {
        MPersistentCompositeOnDiskImp::Lock guard;
        (void)RWFile::Remove(name.c_str());
        (void)RWFile::Remove(RWFileJournal::journalName(name).c_str());
    }
    return nullptr;
}

bool GCommandCompositeOnDisk::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA()) return false;
    const auto& list = static_cast<const GCommandCompositeOnDisk*>(other)->m_list;
    return GCommand::isEquivalent(other) && m_list.isEquivalent(&list);
}

// Does nothing with the object: it is neither stored nor deleted, so it remains the caller's.
void GCommandCompositeOnDisk::insert(MPersistentObject*) { }

void GCommandCompositeOnDisk::prepend(MPersistentObject*) { }

void GCommandCompositeOnDisk::storeHandle(const MHandle<MPersistentObject>& handle)
{
    if (!handle || !handle->isKindOf(ClassID::GCommand)) return;
    m_list.storeHandle(handle);
}

void GCommandCompositeOnDisk::storeHandleFirst(const MHandle<MPersistentObject>&) { }

MHandle<MPersistentObject> GCommandCompositeOnDisk::extractEquivalent(const MPersistentObject* example)
{
    return m_list.extractEquivalent(example);
}

// The stored state is a record as well, so eAttr_SpoolRecord as the key takes it out just as
// getState does.
MHandle<MPersistentObject> GCommandCompositeOnDisk::extractByKey(const int32_t& key)
{
    return m_list.extractByKey(key);
}

MHandle<MPersistentObject> GCommandCompositeOnDisk::extractByClassID(RWClassID id)
{
    return m_list.extractByClassID(id);
}

int GCommandCompositeOnDisk::replaceStoredByKey(const int32_t& key, MPersistentObject* object)
{
    return m_list.replaceStoredByKey(key, object);
}

int GCommandCompositeOnDisk::replaceStoredByClassID(RWClassID id, MPersistentObject* object)
{
    return m_list.replaceStoredByClassID(id, object);
}

int GCommandCompositeOnDisk::replaceStoredEquivalent(
    const MHandle<MPersistentObject>& stored, const MHandle<MPersistentObject>& replacement)
{
    // Without both objects nothing is looked up and the file stays as it is.
    if (!stored || !replacement) return 0;
    return m_list.replaceStoredEquivalent(stored.get(), replacement.get());
}

MHandle<MPersistentObject> GCommandCompositeOnDisk::detectByKey(const int32_t& key) const
{
    return m_list.detectByKey(key);
}

MHandle<MPersistentObject> GCommandCompositeOnDisk::detectByClassID(RWClassID id) const
{
    return m_list.detectByClassID(id);
}

MHandle<MPersistentObject> GCommandCompositeOnDisk::detectEquivalent(const MPersistentObject* example) const
{
    return m_list.detectEquivalent(example);
}

uint32_t GCommandCompositeOnDisk::entries() const { return m_list.entries(); }

uint32_t GCommandCompositeOnDisk::nodeCount() const { return m_list.nodeCount(); }

// The fonts are loaded on each call, before the iterator exists, so they are in place when the
// first record is read.
MIterator* GCommandCompositeOnDisk::newIterator() const
{
    loadFonts();
    return new GOnDiskCommandIterator(m_list);
}

void GCommandCompositeOnDisk::setState(MPersistentObject* state) { attachState(state); }

void GCommandCompositeOnDisk::assignState(const MHandle<MPersistentObject>& state)
{
    // Unlike setState, null does not clear anything: the state stored earlier stays in the file.
    if (!state) return;
    (void)m_list.extractByKey(eAttr_SpoolRecord);
    // The key has to be set before the record is written, since getState and storedState find it
    // by that key. It is set on the caller's own object, which the handle shares.
    state->setKey(eAttr_SpoolRecord);
    // Stored through m_list because the state need not be a command, and this class's storeHandle
    // would ignore it.
    m_list.storeHandle(state);
}

// Removes the record although the method is const, which works because m_list is mutable. A second
// call finds nothing until assignState stores a state again; storedState reads without removing.
MHandle<MPersistentObject> GCommandCompositeOnDisk::getState() const { return m_list.extractByKey(eAttr_SpoolRecord); }

MHandle<MPersistentObject> GCommandCompositeOnDisk::storedState() const
{
    return m_list.detectByKey(eAttr_SpoolRecord);
}

void GCommandCompositeOnDisk::close() { m_list.close(); }

int32_t GCommandCompositeOnDisk::error() { return m_list.error(); }

// Loads the font file that the state names into the font database of the
// job context that it names; anything missing loads nothing.
void GCommandCompositeOnDisk::loadFonts() const
{
    const MPersistentObject* attached = state();
    if (attached == nullptr) return;
    const RWCString* fontFile = spoolText(attached, eAttr_SpoolFontFile);
    const RWCString* number = spoolText(attached, eAttr_SpoolContextNumber);
    if (fontFile == nullptr || number == nullptr) return;
    uint32_t handle = 0;
    const char* digits = number->data();
    // The number is hexadecimal: "1f" gives 1 * 16 + 15 = 31. Text without a leading digit, or a
    // value too large for 32 bits such as "123456789", is reported in `ec` and loads nothing.
    const auto [end, ec] = std::from_chars(digits, digits + number->length(), handle, 16);
    if (ec != std::errc() || end == digits) return;
    GJobContext* context = GFontContextHooks::contextOf(handle);
    GFontDatabase* database = context != nullptr ? GFontContextHooks::databaseOf(context) : nullptr;
    // Covers both an unknown context and a context without a database.
    if (database == nullptr) return;
    MPersistentCompositeOnDiskImp::Lock guard;
    (void)database->loadFromFile(RWWString(kv::platform::utf8ToUtf16(fontFile->str())));
}

// A size counter needs only the length, so it gets a null pointer with binaryStoreSize. That size
// has to match what saveGuts writes to a real sink, or the counted size would differ from the
// stored one.
template <class Sink>
void GCommandCompositeOnDisk::saveFields(Sink& sink) const
{
    sink << version();
    // The list's own part, not framed as an object.
    if constexpr (std::is_same_v<Sink, RWSizeCounter>)
        sink.Write(static_cast<const char*>(nullptr), m_list.binaryStoreSize());
    else
        m_list.saveGuts(sink);
}

// The list's fields are read without its restore, which would open the file
// in the middle of this one; the file is opened at first use, and a name that
// came from outside data is never a temporary of this list.
template <class Source>
void GCommandCompositeOnDisk::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Lets go of the present file before the fields that describe it are replaced.
    m_list.close();
    m_list.MPersistentObject::restoreGuts(source);
    RWCString name;
    int32_t temporary = 0;
    // On failure the list is left closed, still with its former file name and made flag.
    if (!MPersistentCompositeOnDisk::readFileFields(source, name, temporary)) return;
    // The temporary mark had to be read to get past it in the source, but 0 is set in its place.
    m_list.setFile(name, 0);
    m_madeFile = false;
}

// Matches the extern declaration in the header and stands after the definitions of saveFields and
// restoreFields, which the base's members need when they are instantiated.
template class MPersistentClass<GCommandCompositeOnDisk, GCommand, ClassID::GCommandCompositeOnDisk>;
