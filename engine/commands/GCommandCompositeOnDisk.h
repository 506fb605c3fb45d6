#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// A command list whose children live in a file: each command stored is
// written at once, and walking the list reads the file record by record. The
// spooling page filters keep one page in each.
//
// The in-memory state names the job's saved fonts: a string under
// eAttr_SpoolFontFile holds the font file's host path (UTF-8) and one under
// eAttr_SpoolContextNumber the job context's server handle in lowercase
// hexadecimal. An iterator first loads that font file into the job's font
// database (under the spool section), so that the text read back finds its
// fonts. A second state can be kept inside the file under eAttr_SpoolRecord.
//
// The list is not copied by its stored form: that holds the file's name, and
// the records stay in the file. A list restored from a stored form opens its
// file at first use and never deletes it; a temporary list deletes the file
// it made when it goes.
class GCommandCompositeOnDisk
    : public MPersistentClass<GCommandCompositeOnDisk, GCommand, ClassID::GCommandCompositeOnDisk> {
public:
    // Closed, without a file name.
    GCommandCompositeOnDisk() = default;
    // Opens the file at `hostPath` (UTF-8), creating it when absent; the
    // list made the file when `made` is set.
    GCommandCompositeOnDisk(const RWCString& hostPath, int32_t temporary, const int32_t& key, bool made = false);
    // The same from a wide name, converted to UTF-8.
    GCommandCompositeOnDisk(const RWWString& name, int32_t temporary, const int32_t& key);
    // Attaches `state` as it stands.
    GCommandCompositeOnDisk(const RWWString& name, MPersistentObject* state, int32_t temporary, const int32_t& key);
    // Shares the other's state and file; a copy never deletes the file.
    GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other);
    GCommandCompositeOnDisk& operator=(const GCommandCompositeOnDisk& other);
    ~GCommandCompositeOnDisk() override;

    // A list of its own: a new file beside this one's (its name, "." and 8
    // hex digits; made exclusively, mode 0600) holding copies of the records,
    // the stored state among them, and a deep copy of the in-memory state. A
    // temporary copy deletes its file when it goes. Null when the file cannot
    // be made or written; this list is left closed.
    [[nodiscard]] MPersistentObject* deepCopy() const override;

    // The same object, or the same class with equivalent states naming the
    // same file in the same open state; the records are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Commands are added only with storeHandle.
    void insert(MPersistentObject* object) override;
    void prepend(MPersistentObject* object) override;
    // Stores a command (a kind of GCommand); anything else is left alone. A
    // failure shows only in error.
    void storeHandle(const MHandle<MPersistentObject>& handle) override;
    void storeHandleFirst(const MHandle<MPersistentObject>& handle) override;
    MHandle<MPersistentObject> extractEquivalent(const MPersistentObject* example) override;
    MHandle<MPersistentObject> extractByKey(const int32_t& key) override;
    MHandle<MPersistentObject> extractByClassID(RWClassID id) override;
    [[nodiscard]] int replaceStoredByKey(const int32_t& key, MPersistentObject* object) override;
    [[nodiscard]] int replaceStoredByClassID(RWClassID id, MPersistentObject* object) override;
    // The record of `stored` (a command read from this list, found by its
    // serial number) is replaced by `replacement`; 0 when none was.
    [[nodiscard]] int replaceStoredEquivalent(
        const MHandle<MPersistentObject>& stored, const MHandle<MPersistentObject>& replacement);
    void clear() override { }
    MHandle<MPersistentObject> detectByKey(const int32_t& key) const override;
    MHandle<MPersistentObject> detectByClassID(RWClassID id) const override;
    MHandle<MPersistentObject> detectEquivalent(const MPersistentObject* example) const override;
    bool isComposite() const override { return true; }
    // The records in the file (reopening it when closed).
    uint32_t entries() const override;
    uint32_t nodeCount() const override;
    // An MNullIterator over the records, the caller's; the job's fonts are
    // loaded first. Deleting it closes the file.
    [[nodiscard]] MIterator* newIterator() const override;

    // Attached as it stands, whatever its kind.
    void setState(MPersistentObject* state) override;
    // Stores the state in the file under eAttr_SpoolRecord, in place of the
    // one stored before; the in-memory state stays.
    void assignState(const MHandle<MPersistentObject>& state) override;
    // Takes the stored state out of the file; nil when there is none.
    MHandle<MPersistentObject> getState() const override;
    // The stored state read back, the record staying; nil when there is none.
    MHandle<MPersistentObject> storedState() const;
    void ownData() override { }
    [[nodiscard]] uint16_t accept(GVisitor*) override { return 0; }

    MPersistentCompositeOnDisk::State listState() const { return m_list.state(); }
    const MPersistentCompositeOnDisk& list() const { return m_list; }
    // Writes the index into the file and lets go of it; later uses reopen it.
    void close();
    // Non-zero after the file failed to open, read or write.
    int32_t error();

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void loadFonts() const;

    mutable MPersistentCompositeOnDisk m_list;
    bool m_madeFile = false;
};

extern template class MPersistentClass<GCommandCompositeOnDisk, GCommand, ClassID::GCommandCompositeOnDisk>;
