#pragma once
#include "engine/commands/GPageCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// The start of a page, carrying the page state built from the job settings. Stored form after the page command part:
// version word 1.
class GPageStart : public GVersionWordPart<GPageStart, GPageCommand, ClassID::GPageStart> {
public:
    GPageStart() = default;
    explicit GPageStart(const int32_t& key) : GVersionWordPart(key) { }
    // The given object gets key 256; its kind is not tested.
    GPageStart(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GPageStart(const GPageStart& other) = default;
    GPageStart& operator=(const GPageStart& other) = default;

    // visitPageStart.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GPageStart, GPageCommand, ClassID::GPageStart>;
