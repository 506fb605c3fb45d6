#pragma once
#include "engine/commands/GDocumentCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// The marker between the two halves of a manual-duplex job, sent after the
// last page of the first half; spooling filters answer it like a document
// end, with the pages they hold. Stored form after the document command part:
// version word 1.
class GManualDuplexFirstHalf
    : public MPersistentClass<GManualDuplexFirstHalf, GDocumentCommand, ClassID::GManualDuplexFirstHalf> {
public:
    GManualDuplexFirstHalf() = default;
    explicit GManualDuplexFirstHalf(const int32_t& key) : MPersistentClass(key) { }
    GManualDuplexFirstHalf(const RWWString& documentName, const RWWString& outputName, const int32_t& key)
        : MPersistentClass(documentName, outputName, key)
    { }
    // The given object gets key 246; its kind is not tested.
    GManualDuplexFirstHalf(
        const RWWString& documentName, const RWWString& outputName, MPersistentObject* state, const int32_t& key)
        : MPersistentClass(documentName, outputName, state, key)
    { }
    GManualDuplexFirstHalf(const GManualDuplexFirstHalf& other) = default;
    GManualDuplexFirstHalf& operator=(const GManualDuplexFirstHalf& other) = default;

    // visitManualDuplexFirstHalf.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GManualDuplexFirstHalf, GDocumentCommand, ClassID::GManualDuplexFirstHalf>;
