#pragma once
#include "engine/commands/GPageCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// The start of a further logical page on a sheet that is already open (an
// n-up cell after the first), carrying that page's state. The sheet goes on,
// but the page draws from the state a page starts with, so a generator sets
// its page-start graphic state again here. Stored form after the page command
// part: version word 1.
class GCellStart : public GVersionWordPart<GCellStart, GPageCommand, ClassID::GCellStart> {
public:
    GCellStart() = default;
    explicit GCellStart(const int32_t& key) : GVersionWordPart(key) { }
    // The given object gets key 256; its kind is not tested.
    GCellStart(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GCellStart(const GCellStart& other) = default;
    GCellStart& operator=(const GCellStart& other) = default;

    // visitCellStart.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GCellStart, GPageCommand, ClassID::GCellStart>;
