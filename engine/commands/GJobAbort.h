#pragma once
#include "engine/commands/GCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// Ends a job that failed or was cancelled, in place of the document end. Stored form after the command part:
// version word 1.
class GJobAbort : public GVersionWordPart<GJobAbort, GCommand, ClassID::GJobAbort> {
public:
    GJobAbort() = default;
    explicit GJobAbort(const int32_t& key) : GVersionWordPart(key) { }
    GJobAbort(const GJobAbort& other) = default;
    GJobAbort& operator=(const GJobAbort& other) = default;

    // visitJobAbort.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GJobAbort, GCommand, ClassID::GJobAbort>;
