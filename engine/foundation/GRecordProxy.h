#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRecord.h"
#include "engine/foundation/MPersistentClass.h"

#include <memory>

// The record of a stored on-disk composite. It owns a copy of that composite,
// which shares the nested file, so searches that do not match the proxy
// itself go on inside the nested file.
class GRecordProxy : public MPersistentClass<GRecordProxy, GRecord, ClassID::GRecordProxy> {
public:
    GRecordProxy() = default;
    explicit GRecordProxy(const MPersistentObject& object);
    GRecordProxy(const GRecordProxy& other);
    ~GRecordProxy() override;

    MHandle<MPersistentObject> extract(const Match& match, MPersistentCompositeOnDiskImp& imp) override;
    int replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp) override;
    MHandle<MPersistentObject> fetch(const Match& match, MPersistentCompositeOnDiskImp& imp) override;

    const MPersistentObject* held() const { return m_held.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<MPersistentObject> m_held;
};

extern template class MPersistentClass<GRecordProxy, GRecord, ClassID::GRecordProxy>;
