#pragma once
#include "engine/commands/GDocumentCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// The end of a document. The job context makes it with empty names and a new
// empty document state; spooling filters answer it with the pages they hold. Stored form after the document command part:
// version word 1.
class GDocumentEnd : public GVersionWordPart<GDocumentEnd, GDocumentCommand, ClassID::GDocumentEnd> {
public:
    GDocumentEnd() = default;
    explicit GDocumentEnd(const int32_t& key) : GVersionWordPart(key) { }
    GDocumentEnd(const RWWString& documentName, const RWWString& outputName, const int32_t& key)
        : GVersionWordPart(documentName, outputName, key)
    { }
    // The given object gets key 246; its kind is not tested.
    GDocumentEnd(
        const RWWString& documentName, const RWWString& outputName, MPersistentObject* state, const int32_t& key)
        : GVersionWordPart(documentName, outputName, state, key)
    { }
    GDocumentEnd(const GDocumentEnd& other) = default;
    GDocumentEnd& operator=(const GDocumentEnd& other) = default;

    // visitDocumentEnd.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GDocumentEnd, GDocumentCommand, ClassID::GDocumentEnd>;
