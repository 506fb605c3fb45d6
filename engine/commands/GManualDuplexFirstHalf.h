#pragma once
#include "engine/commands/GDocumentCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// The marker between the two halves of a manual-duplex job, sent after the
// last page of the first half; spooling filters answer it like a document
// end, with the pages they hold. Stored form after the document command part:
// version word 1.
class GManualDuplexFirstHalf
    : public GVersionWordPart<GManualDuplexFirstHalf, GDocumentCommand, ClassID::GManualDuplexFirstHalf> {
public:
    GManualDuplexFirstHalf() = default;
    explicit GManualDuplexFirstHalf(const int32_t& key) : GVersionWordPart(key) { }
    GManualDuplexFirstHalf(const RWWString& documentName, const RWWString& outputName, const int32_t& key)
        : GVersionWordPart(documentName, outputName, key)
    { }
    // The given object gets key 246; its kind is not tested.
    GManualDuplexFirstHalf(
        const RWWString& documentName, const RWWString& outputName, MPersistentObject* state, const int32_t& key)
        : GVersionWordPart(documentName, outputName, state, key)
    { }
    GManualDuplexFirstHalf(const GManualDuplexFirstHalf& other) = default;
    GManualDuplexFirstHalf& operator=(const GManualDuplexFirstHalf& other) = default;

    // visitManualDuplexFirstHalf.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GManualDuplexFirstHalf, GDocumentCommand, ClassID::GManualDuplexFirstHalf>;
