#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class MPersistentCompositeOnDiskImp;

// A tree node whose children live in a file. Every object naming the same
// file shares one implementation, which keeps the file open for as long as
// an open object holds it; stores, extracts and searches go to it (opening
// first when closed), and the index of what was stored is written into the
// file when the last holder closes it.
class MPersistentCompositeOnDisk
    : public MPersistentClass<MPersistentCompositeOnDisk, MPersistentObject, ClassID::MPersistentCompositeOnDisk> {
public:
    enum State : int32_t {
        eState_Open = 1,
        eState_Closed = 2
    };

    // Closed, with no name and no implementation.
    explicit MPersistentCompositeOnDisk(int32_t temporary = 0);
    // Opens the named file at once (creating it when absent).
    MPersistentCompositeOnDisk(const RWWString& name, int32_t temporary, const int32_t& key);
    // The same with a host path (UTF-8) taken as it is.
    MPersistentCompositeOnDisk(const RWCString& hostPath, int32_t temporary, const int32_t& key);
    // Shares the other's implementation; an open copy is a holder of its own.
    MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other);
    MPersistentCompositeOnDisk& operator=(const MPersistentCompositeOnDisk& other);
    // Closes; a temporary file is deleted once its last holder has closed it.
    ~MPersistentCompositeOnDisk() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    void storeHandle(const MHandle<MPersistentObject>& handle) override;
    void storeHandleFirst(const MHandle<MPersistentObject>& handle) override;
    MHandle<MPersistentObject> extractEquivalent(const MPersistentObject* example) override;
    MHandle<MPersistentObject> extractByKey(const int32_t& key) override;
    MHandle<MPersistentObject> extractByClassID(RWClassID id) override;
    [[nodiscard]] int replaceStoredByKey(const int32_t& key, MPersistentObject* object) override;
    [[nodiscard]] int replaceStoredByClassID(RWClassID id, MPersistentObject* object) override;
    // Replaces the stored object whose serial number is the example's.
    [[nodiscard]] virtual int replaceStoredEquivalent(const MPersistentObject* example, MPersistentObject* object);
    // Empties the file.
    void clear() override;
    MHandle<MPersistentObject> detectByKey(const int32_t& key) const override;
    MHandle<MPersistentObject> detectByClassID(RWClassID id) const override;
    MHandle<MPersistentObject> detectEquivalent(const MPersistentObject* example) const override;
    bool isComposite() const override;
    // Leaf records stored in the file.
    uint32_t entries() const override;
    uint32_t nodeCount() const override;
    // An MRecordIterator over the top-level records.
    [[nodiscard]] MIterator* newIterator() const override;

    void open();
    void close();
    // Closes and names another file (a host path), opened at first use.
    void setFile(const RWCString& hostPath, int32_t temporary);
    State state() const { return m_state; }
    // Opens first when closed.
    MHandle<MPersistentCompositeOnDiskImp> implementation();
    RWCString fileName() const;
    // The name this object was given, without opening.
    const RWCString& name() const { return m_fileName; }
    int32_t temporary() const { return m_temporary; }
    // 1 after a file error.
    int32_t error();

    static uint32_t version() { return 1; }

    // Reads the fields of the stored form that follow the object's own part:
    // the file's name and the temporary flag, the open state being skipped.
    // False for a short form or another version; nothing is opened.
    template <class Source>
    static bool readFileFields(Source& source, RWCString& name, int32_t& temporary)
    {
        if (!readVersion(source)) return false;
        int32_t state = 0;
        source >> state;
        name.restoreFrom(source);
        source >> temporary;
        return source.good();
    }

private:
    MPersistentCompositeOnDiskImp& imp() const;
    void attach();
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_fileName;
    State m_state = eState_Closed;
    MHandle<MPersistentCompositeOnDiskImp> m_imp;
    int32_t m_temporary = 0;
    int32_t m_error = 0;
};

extern template class MPersistentClass<MPersistentCompositeOnDisk, MPersistentObject,
    ClassID::MPersistentCompositeOnDisk>;
